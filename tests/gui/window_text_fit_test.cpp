// Every text of every window and dialog is shown whole, under the locale the users have, on
// a 1280 x 768 screen; ctest runs this at 96 DPI and again with QT_FONT_DPI=144. After a
// download the main window lies inside the screen's available area.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "accounts/accounts_file.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "common/config.h"
#include "common/settings_folder.h"
#include "common/text.h"
#include "session/session.h"
#include "session/session_texts.h"
#include "session/update_feed.h"
#include "tests/gui/demo_window.h"
#include "tests/gui/text_fit.h"
#include "tests/support/portal_process.h"
#include "ui/about_dialog.h"
#include "ui/konta_dialog.h"
#include "ui/upgrade_dialog.h"

namespace orvena {
namespace {

// Before the application exists: the Slovak locale, and a laptop's screen
// instead of the offscreen platform's 800 x 800.
const bool kEnvironment = [] {
  setenv("LC_ALL", "sk_SK.UTF-8", 1);
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" ORVENA_SOURCE_DIR "/tests/gui/offscreen_screen.json");
  return true;
}();

std::string Report(const std::vector<std::string>& failures) {
  std::string text;
  for (const auto& line : failures) text += line + "\n";
  return text;
}

void Settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
  }
}

// With ORVENA_SCREENSHOT_DIR set, every checked window is saved there for a look by eye, as
// "<where>-<dpi>.png" (tests/gui/screenshots.sh makes the set under Xvfb).
void Screenshot(QWidget& window, const QString& where) {
  const QString dir = qEnvironmentVariable("ORVENA_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  const QString dpi = qEnvironmentVariable("QT_FONT_DPI", QStringLiteral("96"));
  QString name = where;
  name.replace(QRegularExpression(QStringLiteral("[^\\w]+")), QStringLiteral("_"));
  window.grab().save(QDir(dir).filePath(name + QLatin1Char('-') + dpi + QStringLiteral(".png")));
}

// Checks the window's texts, adding what fails to `failures`.
void Check(QWidget& window, const QString& where, std::vector<std::string>& failures) {
  Settle();
  Screenshot(window, where);
  for (auto& failure : test::ClippedTexts(window, where)) failures.push_back(std::move(failure));
}

// Runs `open`, which shows a modal dialog, and checks the dialog before closing it.
void CheckModal(const std::function<void()>& open, const QString& where,
                std::vector<std::string>& failures) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    seen = true;
    Check(*modal, where, failures);
    modal->close();
  });
  open();
  EXPECT_TRUE(seen) << where.toStdString();
}

struct TWindowsOnDemoPortal {
  test::TPortal Portal{test::ScenarioPath("demo")};
  test::TTempDir SettingsDir;
  TWindows Windows;

  TWindowsOnDemoPortal() {
    // The portal's update feed too: no newer build.
    const TCommandLine line = test::PortalCommandLine(Portal, SettingsDir.Path());
    EXPECT_TRUE(line.Error.empty()) << line.Error;
    const std::string file = SettingsFileName(GetSettingsFolder(line.Config));
    const TKonto demo = test::DemoKonto();
    // A login as long as the field takes, in wide letters.
    TKonto wide = demo;
    wide.Login = "ŠWMŠWMŠWMŠWMŠWM"_w;
    EXPECT_TRUE(SaveAccounts(file, {demo, wide}, std::string_view("demo")));
    Windows = CreateWindows(line.Config, file);
  }
  TfrMain& W() { return *Windows.frMain; }
};

TEST(WindowTextFit, EveryWindowAndDialogShowsItsTextsWhole) {
  TWindowsOnDemoPortal fixture;
  TfrMain& w = fixture.W();
  std::vector<std::string> failures;
  w.show();
  Check(w, QStringLiteral("idle window"), failures);

  QTest::mouseClick(w.bStiahnut, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !w.Session().Busy() && !w.Session().RequestsInFlight(); }, 60000));
  for (int page = 0; page < w.PageControl->count(); ++page) {
    ASSERT_TRUE(w.PageControl->isTabVisible(page)) << page;
    w.PageControl->setCurrentIndex(page);
    Check(w, QStringLiteral("tab ") + w.PageControl->tabText(page), failures);
  }

  // The accounts dialog with the demo account, with its longest error, and empty.
  TfrKonta& konta = fixture.Windows.frKonta();
  bool kontaSeen = false;
  QTimer::singleShot(0, [&] {
    kontaSeen = QApplication::activeModalWidget() == &konta;
    Check(konta, QStringLiteral("accounts dialog"), failures);
    for (QCheckBox* box : {konta.cbOrvena, konta.cbFaktury, konta.cbRychly})
      if (box->isChecked()) QTest::mouseClick(box, Qt::LeftButton);
    Check(konta, QStringLiteral("accounts dialog with an error"), failures);
    QTest::mouseClick(konta.bZmazat, Qt::LeftButton);
    Check(konta, QStringLiteral("accounts dialog without accounts"), failures);
    konta.reject();
  });
  w.bKontaClick();
  EXPECT_TRUE(kontaSeen);

  CheckModal([&] { w.bAboutClick(); }, QStringLiteral("About box"), failures);

  TFeed feed;
  feed.Verdict = TFeedVerdict::Newer;
  feed.Name = "Orvena";
  feed.Id = 17;
  feed.Version = "1.7.0";
  feed.Url = "http://www.orvena.test/stiahnut/orvena-1.7.0.exe";
  CheckModal([&] { fixture.Windows.frUpgrade().ShowNewVersion(feed); },
             QStringLiteral("new-version dialog"), failures);

  const std::tuple<std::string_view, std::string_view, TInputKind> queries[] = {
      {texts::kPasswordCaption, texts::kPasswordPrompt, TInputKind::Password},
      {texts::kSnCaption, texts::kSnPrompt, TInputKind::Code},
      {texts::kSmsCaption, texts::kSmsPrompt, TInputKind::Code},
      {texts::kWebpidCaption, texts::kWebpidPrompt, TInputKind::Code},
      {texts::kPukCaption, texts::kPukPrompt, TInputKind::Code},
  };
  // Captured through init-captures: clang 14 cannot capture structured bindings.
  for (const auto& [caption, prompt, kind] : queries)
    CheckModal([&, caption = caption, prompt = prompt,
                kind = kind] { w.InputQuery(caption, prompt, kind); },
               QStringLiteral("input dialog ") + QString::fromStdString(Cp1250ToUtf8(caption)),
               failures);
  for (const auto text : {texts::kNoLogin, texts::kNoPassword, texts::kNoSn})
    CheckModal([&] { w.ShowMessage(text); },
               QStringLiteral("message ") + QString::fromStdString(Cp1250ToUtf8(text)), failures);

  // The account list shows the longest login whole.
  const int wide = w.cbList->findText(QString::fromUtf8("ŠWMŠWMŠWMŠWMŠWM"));
  ASSERT_GE(wide, 0);
  w.cbList->setCurrentIndex(wide);
  Check(w, QStringLiteral("window with a long login"), failures);

  EXPECT_TRUE(failures.empty()) << Report(failures);
  w.close();
}

TEST(WindowTextFit, WindowAfterADownloadLiesInsideTheScreen) {
  TWindowsOnDemoPortal fixture;
  TfrMain& w = fixture.W();
  w.show();
  Settle();
  QTest::mouseClick(w.bStiahnut, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !w.Session().Busy() && !w.Session().RequestsInFlight(); }, 60000));
  Settle();
  const QRect area = w.screen()->availableGeometry();
  if (!qEnvironmentVariableIsEmpty("ORVENA_SCREENSHOT_DIR")) {
    const QString dpi = qEnvironmentVariable("QT_FONT_DPI", QStringLiteral("96"));
    w.screen()->grabWindow(0).save(
        QDir(qEnvironmentVariable("ORVENA_SCREENSHOT_DIR"))
            .filePath(QStringLiteral("screen_after_download-") + dpi + QStringLiteral(".png")));
  }
  EXPECT_TRUE(area.contains(w.frameGeometry()))
      << "window " << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
      << w.frameGeometry().width() << "x" << w.frameGeometry().height() << ", screen "
      << area.width() << "x" << area.height();
  w.close();
}

}  // namespace
}  // namespace orvena
