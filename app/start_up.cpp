#include "app/start_up.h"

#include <QPointer>

#include "accounts/accounts_file.h"
#include "app/main_window.h"
#include "ui/about_dialog.h"
#include "ui/konta_dialog.h"
#include "ui/upgrade_dialog.h"

namespace orvena {

// Each dialog is made on first use, with the main window as its parent: few users open
// them in a session, and making them would delay the window's first paint.
class TDialogs {
 public:
  TDialogs(TfrMain& frMain, QString homePage, std::string settingsFile)
      : frMain_(frMain), homePage_(std::move(homePage)), settingsFile_(std::move(settingsFile)) {}

  TfrAbout& About() {
    if (!about_) about_ = new TfrAbout(&frMain_, homePage_);
    return *about_;
  }
  TfrKonta& Konta() {
    if (!konta_) {
      TfrMain& frMain = frMain_;
      konta_ = new TfrKonta(&frMain, settingsFile_, frMain.Accounts(),
                            [&frMain] { frMain.AccountsChanged(); });
      konta_->SetReport([&frMain](std::string_view text) { frMain.LogMessage(text, -1, lkError); });
    }
    return *konta_;
  }
  TfrUpgrade& Upgrade() {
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

TfrAbout& TWindows::About() const {
  return dialogs->About();
}
TfrKonta& TWindows::Konta() const {
  return dialogs->Konta();
}
TfrUpgrade& TWindows::Upgrade() const {
  return dialogs->Upgrade();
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
  frMain.SetHooks({[dialogs] { dialogs->Konta().exec(); },
                   [dialogs](const TFeed& feed) { dialogs->Upgrade().ShowNewVersion(feed); },
                   [dialogs] { dialogs->About().exec(); }});
  return windows;
}

}  // namespace orvena
