#include "app/start_up.h"

#include "accounts/accounts_file.h"
#include "app/main_window.h"
#include "ui/about_dialog.h"

namespace orvena {

void LoadStartupAccounts(TfrMain& frMain, const std::string& settingsFile) {
  TKontoList lbList;
  LoadList(settingsFile, lbList);
  StartupSelection(settingsFile, lbList, frMain.Accounts());
  frMain.AccountsChanged();
}

TWindows CreateWindows(const TConfig& config, const std::string& settingsFile) {
  TWindows windows;
  windows.frMain = std::make_unique<TfrMain>(config, settingsFile);
  windows.frAbout = new TfrAbout(windows.frMain.get(), QString::fromStdString(config.HomePage));
  windows.frMain->SetAboutBox(windows.frAbout);
  // HOOK(accounts dialog, new-version dialog): created here once they exist; the accounts
  // dialog's creation then fills the account list instead of LoadStartupAccounts.
  LoadStartupAccounts(*windows.frMain, settingsFile);
  return windows;
}

}  // namespace orvena
