// The first start with no settings: the accounts dialog opens by itself, the account made
// there downloads the demo statements, and a newer feed opens the new-version dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "app/activity_log.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "app/statement_views.h"
#include "common/config.h"
#include "common/settings_folder.h"
#include "session/session.h"
#include "tests/support/portal_process.h"
#include "tests/support/process.h"
#include "ui/konta_dialog.h"
#include "ui/password_edit.h"
#include "ui/upgrade_dialog.h"

namespace orvena {
namespace {

// With ORVENA_SCREENSHOT_DIR set, the dialogs are saved as pictures for a look by eye.
void Screenshot(QWidget& w, const char* name) {
  const QString dir = qEnvironmentVariable("ORVENA_SCREENSHOT_DIR");
  if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

TEST(KontaFirstStart, DialogOpensByItselfAndItsAccountDownloads) {
  test::TPortal portal(test::ScenarioPath("demo"));
  test::TPortal feed(test::ScenarioPath("feed-newer"));
  test::TTempDir settings;
  std::vector<std::string> args = portal.ClientArgs();
  args.insert(args.end(), {"--update-host", "127.0.0.1:" + std::to_string(feed.HttpPort()),
                           "--settings-dir", settings.Path(), "check"});
  const TCommandLine line = ParseCommandLine(args, TConfig{});
  ASSERT_TRUE(line.Error.empty()) << line.Error;
  const std::string settingsFile = SettingsFileName(GetSettingsFolder(line.Config));

  TWindows windows = CreateWindows(line.Config, settingsFile);
  TfrMain& frMain = *windows.frMain;
  bool accountsDialogSeen = false, upgradeSeen = false;
  QString newVersionText, oldVersionText;
  // The dialogs run their own modal loops; this timer acts inside them.
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* konta = qobject_cast<TfrKonta*>(modal); konta && !accountsDialogSeen) {
      accountsDialogSeen = true;
      EXPECT_FALSE(upgradeSeen);  // the update check waits for this dialog
      Screenshot(*konta, "konta_empty.png");
      QTest::mouseClick(konta->bPridat, Qt::LeftButton);
      konta->leMeno->setText(QStringLiteral("demo"));
      QTest::keyClicks(konta->peHeslo, QStringLiteral("demo"));
      Screenshot(*konta, "konta_filled.png");
      QTest::mouseClick(konta->bUlozit, Qt::LeftButton);
    } else if (auto* upgrade = qobject_cast<TfrUpgrade*>(modal); upgrade && !upgradeSeen) {
      upgradeSeen = true;
      newVersionText = upgrade->lNewVersionText->text();
      oldVersionText = upgrade->lOldVersionText->text();
      Screenshot(*upgrade, "upgrade.png");
      QTest::mouseClick(upgrade->bOK, Qt::LeftButton);
    }
  });
  driver.start(20);

  frMain.show();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return upgradeSeen && !QApplication::activeModalWidget(); }, 30000));
  EXPECT_TRUE(accountsDialogSeen);
  EXPECT_EQ(newVersionText, QStringLiteral("Orvena 1.7.0"));
  EXPECT_EQ(oldVersionText, QStringLiteral("Orvena 1.6.1"));
  ASSERT_EQ(frMain.cbList->count(), 1);
  EXPECT_TRUE(frMain.bStiahnut->isEnabled());

  QTest::mouseClick(frMain.bStiahnut, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frMain.Session().Busy(); }, 60000));
  for (int i = 0; i < frMain.cbLog->count(); ++i)
    EXPECT_NE(frMain.cbLog->Kind(i), lkError) << frMain.cbLog->itemText(i).toStdString();
  EXPECT_GT(frMain.lvVypis->topLevelItemCount(), 0);
  EXPECT_EQ(frMain.cbLog->Kind(frMain.cbLog->count() - 1), lkSuccess)
      << frMain.cbLog->itemText(frMain.cbLog->count() - 1).toStdString();
  Screenshot(frMain, "main_after_download.png");
  driver.stop();
  frMain.close();
}

}  // namespace
}  // namespace orvena
