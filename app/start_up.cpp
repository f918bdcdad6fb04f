#include "app/start_up.h"

#include <QPointer>

#include "accounts/accounts_file.h"
#include "app/main_window.h"
#include "ui/about_dialog.h"
#include "ui/konta_dialog.h"
#include "ui/upgrade_dialog.h"

namespace orvena {

// Each dialog is made when it is first opened, with the main window as its parent: made
// with the window, the three delayed its first paint.
class TDialogs {
 public:
  TDialogs(TfrMain& frMain, QString homePage, std::string settingsFile)
      : frMain_(frMain), homePage_(std::move(homePage)), settingsFile_(std::move(settingsFile)) {}

  TfrAbout& frAbout() {
    if (!about_) about_ = new TfrAbout(&frMain_, homePage_);
    return *about_;
  }
  TfrKonta& frKonta() {
    if (!konta_) {
      TfrMain& frMain = frMain_;
      konta_ = new TfrKonta(&frMain, settingsFile_, frMain.Accounts(),
                            [&frMain] { frMain.AccountsChanged(); });
      konta_->SetReport([&frMain](std::string_view text) { frMain.LogMessage(text, -1, lkError); });
    }
    return *konta_;
  }
  TfrUpgrade& frUpgrade() {
    if (!upgrade_) upgrade_ = new TfrUpgrade(&frMain_);
    return *upgrade_;
  }

 private:
  TfrMain& frMain_;
  QString homePage_;
  std::string settingsFile_;
  // Owned by the main window; these only remember them.
  QPointer<TfrAbout> about_;
  QPointer<TfrKonta> konta_;
  QPointer<TfrUpgrade> upgrade_;
};

TfrAbout& TWindows::frAbout() const {
  return dialogs->frAbout();
}
TfrKonta& TWindows::frKonta() const {
  return dialogs->frKonta();
}
TfrUpgrade& TWindows::frUpgrade() const {
  return dialogs->frUpgrade();
}

TWindows CreateWindows(const TConfig& config, const std::string& settingsFile) {
  TWindows windows;
  windows.frMain = std::make_unique<TfrMain>(config, settingsFile);
  TfrMain& frMain = *windows.frMain;
  windows.dialogs =
      std::make_shared<TDialogs>(frMain, QString::fromStdString(config.HomePage), settingsFile);

  const TSettingsLoad load = LoadStartupAccounts(settingsFile, frMain.Accounts());
  frMain.AccountsChanged();
  if (const std::string problem = SettingsStateText(load); !problem.empty())
    frMain.LogMessage(problem, -1, lkError);

  std::shared_ptr<TDialogs> dialogs = windows.dialogs;
  frMain.SetHooks({[dialogs] { dialogs->frKonta().exec(); },
                   [dialogs](const TFeed& feed) { dialogs->frUpgrade().ShowNewVersion(feed); },
                   [dialogs] { dialogs->frAbout().exec(); }});
  return windows;
}

}  // namespace orvena
