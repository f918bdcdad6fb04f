// Start-up of the window program: the accounts dialog opens by itself only when there is no
// account, and the update check starts after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/accounts_file.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "common/text.h"
#include "tests/support/process.h"
#include "ui/about_dialog.h"
#include "ui/konta_dialog.h"
#include "ui/upgrade_dialog.h"

namespace orvena {
namespace {

bool LogHas(TfrMain& w, const QString& text) {
  for (int i = 0; i < w.cbLog->count(); ++i)
    if (w.cbLog->itemText(i).endsWith(QStringLiteral(" - ") + text)) return true;
  return false;
}

const QString kUpdateCheck = QString::fromUtf8("Kontrola aktualizácií ...");

// Stores accounts of these logins in the folder's settings file; returns the file's name.
std::string StoreAccounts(const test::TTempDir& dir, std::initializer_list<const char*> logins,
                          std::optional<std::string_view> lastUser) {
  const std::string file = dir.Path() + "/settings.dat";
  std::vector<TKonto> accounts;
  for (const char* login : logins) {
    accounts.emplace_back();
    accounts.back().Login = login;
  }
  EXPECT_TRUE(SaveAccounts(file, accounts, lastUser));
  return file;
}

TConfig OfflineConfig() {
  TConfig config;
  config.PortalHost = "127.0.0.1";
  config.UpdateHost = "127.0.0.1:9";  // nothing listens: the check fails at once
  return config;
}

TEST(MainWindowStartup, NoAccountOpensAccountsDialogBeforeUpdateCheck) {
  test::TTempDir dir;
  TWindows windows = CreateWindows(OfflineConfig(), dir.Path() + "/settings.dat");
  TfrMain& w = *windows.frMain;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Orvena 1.6.1"));
  EXPECT_EQ(w.cbList->count(), 0);
  EXPECT_FALSE(w.bStiahnut->isEnabled());
  EXPECT_EQ(w.bStiahnut->text(), QString::fromUtf8("Stiahnuť výpis"));
  // The dialogs are made when they are first opened.
  EXPECT_TRUE(w.findChildren<QDialog*>(Qt::FindDirectChildrenOnly).isEmpty());

  bool dialogOpened = false, checkedBeforeClose = true;
  QTimer probe;
  probe.setInterval(20);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    auto* konta = qobject_cast<TfrKonta*>(QApplication::activeModalWidget());
    if (!konta) return;
    dialogOpened = true;
    checkedBeforeClose = LogHas(w, kUpdateCheck);
    EXPECT_EQ(konta, &windows.frKonta());
    EXPECT_EQ(konta->parentWidget(), &w);
    konta->reject();
    probe.stop();
  });
  probe.start();
  w.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return LogHas(w, kUpdateCheck); }, 5000));
  EXPECT_TRUE(dialogOpened);
  EXPECT_FALSE(checkedBeforeClose);

  // One program icon for every window, drawn once for each size shown.
  for (QWidget* dialog : std::initializer_list<QWidget*>{&windows.frAbout(), &windows.frKonta(),
                                                         &windows.frUpgrade()})
    EXPECT_EQ(dialog->windowIcon().cacheKey(), w.windowIcon().cacheKey())
        << dialog->metaObject()->className();
}

TEST(MainWindowStartup, StoredAccountsSelectLastUserWithoutDialog) {
  test::TTempDir dir;
  const std::string file = StoreAccounts(dir, {"Boris", "anna"}, "BORIS");

  TWindows windows = CreateWindows(OfflineConfig(), file);
  TfrMain& w = *windows.frMain;
  // Sorted without regard to case, the last user selected, the download button enabled.
  ASSERT_EQ(w.cbList->count(), 2);
  EXPECT_EQ(w.cbList->itemText(0), QStringLiteral("anna"));
  EXPECT_EQ(w.cbList->currentText(), QStringLiteral("Boris"));
  EXPECT_TRUE(w.bStiahnut->isEnabled());
  ASSERT_NE(w.SelectedAccount(), nullptr);
  EXPECT_EQ(w.SelectedAccount()->Login, "Boris");

  bool dialogSeen = false;
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget()) {
      dialogSeen = true;
      QApplication::activeModalWidget()->close();
    }
  });
  probe.start();
  w.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return LogHas(w, kUpdateCheck); }, 5000));
  EXPECT_FALSE(dialogSeen);

  // The user picks the other account; closing stores it as the last user.
  w.cbList->setCurrentIndex(0);
  w.close();
  EXPECT_EQ(ReadLastUser(file), std::optional<std::string>("anna"));
}

TEST(MainWindowStartup, ADamagedFileIsSaidInTheLogAndItsBackupListed) {
  test::TTempDir dir;
  StoreAccounts(dir, {"anna"}, std::nullopt);
  const std::string file = StoreAccounts(dir, {"anna", "boris"}, std::nullopt);
  // The last save damaged: the file's backup holds the save before it.
  std::ifstream in(file, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  in.close();
  bytes[bytes.size() - 5] = static_cast<char>(bytes[bytes.size() - 5] ^ 1);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  TWindows windows = CreateWindows(OfflineConfig(), file);
  TfrMain& w = *windows.frMain;
  ASSERT_EQ(w.cbList->count(), 1);
  EXPECT_EQ(w.cbList->currentText(), QStringLiteral("anna"));
  ASSERT_EQ(w.cbLog->count(), 1);
  EXPECT_EQ(w.cbLog->Kind(0), lkError);
  EXPECT_TRUE(LogHas(w, QString::fromUtf8("Nastavenia sú poškodené, kontá sú zo zálohy spred "
                                          "posledného uloženia.")));
}

TEST(MainWindowStartup, UpdateCheckOffLeavesTheFeedAlone) {
  test::TTempDir dir;
  const std::string file = StoreAccounts(dir, {"anna"}, "anna");
  TConfig config = OfflineConfig();
  ASSERT_TRUE(ApplyConfigText(config, "update-check = off\n").empty());

  TWindows windows = CreateWindows(config, file);
  TfrMain& w = *windows.frMain;
  w.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.StartTimer->isActive(); }, 5000));
  QTest::qWait(200);
  EXPECT_FALSE(LogHas(w, kUpdateCheck));
}

}  // namespace
}  // namespace orvena
