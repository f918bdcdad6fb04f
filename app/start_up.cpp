#include "app/start_up.h"

#include "app/main_window.h"
#include "ui/about_dialog.h"
#include "ui/konta_dialog.h"
#include "ui/upgrade_dialog.h"

namespace orvena {

TWindows CreateWindows(const TConfig& config, const std::string& settingsFile) {
  TWindows windows;
  windows.frMain = std::make_unique<TfrMain>(config, settingsFile);
  windows.frAbout = new TfrAbout(windows.frMain.get(), QString::fromStdString(config.HomePage));
  windows.frMain->SetAboutBox(windows.frAbout);
  TfrMain& frMain = *windows.frMain;
  windows.frKonta = new TfrKonta(&frMain, settingsFile, frMain.Accounts(),
                                 [&frMain] { frMain.AccountsChanged(); });
  windows.frKonta->SetReport(
      [&frMain](std::string_view text) { frMain.LogMessage(text, -1, lkError); });
  windows.frUpgrade = new TfrUpgrade(&frMain);
  TfrKonta* konta = windows.frKonta;
  TfrUpgrade* upgrade = windows.frUpgrade;
  frMain.SetHooks({[konta] { konta->exec(); },
                   [upgrade](const TFeed& feed) { upgrade->ShowNewVersion(feed); }});
  return windows;
}

}  // namespace orvena
