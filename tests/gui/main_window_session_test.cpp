// The main window against a running orvena-portal: a whole demo session from the button
// press to the idle window, and Cancel while a request is under way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "accounts/accounts_file.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "common/config.h"
#include "common/settings_folder.h"
#include "common/text.h"
#include "session/session.h"
#include "tests/gui/demo_window.h"
#include "tests/support/portal_process.h"

namespace orvena {
namespace {

QString U(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), utf8.size());
}

// A window configured for one portal, with the demo account stored and selected.
struct TWindowOnPortal {
  test::TTempDir SettingsDir;
  std::string SettingsFile;
  TWindows Windows;  // as the program creates them

  explicit TWindowOnPortal(const test::TPortal& portal) {
    const TCommandLine line = test::PortalCommandLine(portal, SettingsDir.Path());
    EXPECT_TRUE(line.Error.empty()) << line.Error;
    SettingsFile = SettingsFileName(GetSettingsFolder(line.Config));
    EXPECT_TRUE(SaveAccounts(SettingsFile, {test::DemoKonto()}, std::string_view("demo")));
    Windows = CreateWindows(line.Config, SettingsFile);
    W().show();
  }

  TfrMain& W() { return *Windows.frMain; }

  bool WaitIdle(int ms = 60000) {
    const bool idle = QTest::qWaitFor(
        [&] { return !W().Session().Busy() && !W().Session().RequestsInFlight(); }, ms);
    if (!idle) {
      ADD_FAILURE() << "busy " << W().Session().Busy() << ", in flight "
                    << W().Session().RequestsInFlight() << ", log:\n"
                    << LogText().toStdString();
    }
    return idle;
  }

  QString LogText() {
    QString text;
    for (int i = 0; i < W().cbLog->count(); ++i) text += W().cbLog->itemText(i) + "\n";
    return text;
  }

  QString LastLogEntry() { return W().cbLog->itemText(W().cbLog->count() - 1); }
  int LastLogKind() { return W().cbLog->Kind(W().cbLog->count() - 1); }
};

QStringList Captions(const QTreeWidget* list) {
  QStringList captions;
  for (int row = 0; row < list->topLevelItemCount(); ++row)
    captions << list->topLevelItem(row)->text(0);
  return captions;
}

void ExpectIdle(TfrMain& w) {
  EXPECT_EQ(w.bStiahnut->text(), U("Stiahnuť výpis"));
  EXPECT_TRUE(w.bStiahnut->isEnabled());
  EXPECT_TRUE(w.cbList->isEnabled());
  EXPECT_TRUE(w.bKonta->isEnabled());
  EXPECT_TRUE(w.bAbout->isEnabled());
  EXPECT_FALSE(w.ProgressBar->isVisible());
  EXPECT_FALSE(w.Bevel3->isVisible());
}

TEST(MainWindowSession, DemoSessionFromButtonToIdleWindow) {
  test::TPortal portal(test::ScenarioPath("demo"));
  TWindowOnPortal fixture(portal);
  TfrMain& w = fixture.W();

  ASSERT_EQ(w.cbList->count(), 1);
  EXPECT_EQ(w.cbList->currentText(), U("demo"));
  EXPECT_EQ(w.Panel2, nullptr);  // the statements panel is not made before a download

  QTest::mouseClick(w.bStiahnut, Qt::LeftButton);
  // Busy at once: cancel caption, controls locked, bar shown, no tabs before a statement.
  EXPECT_EQ(w.bStiahnut->text(), U("Zrušiť"));
  EXPECT_FALSE(w.cbList->isEnabled());
  EXPECT_FALSE(w.bKonta->isEnabled());
  EXPECT_FALSE(w.bAbout->isEnabled());
  EXPECT_TRUE(w.ProgressBar->isVisible());
  ASSERT_NE(w.Panel2, nullptr);  // made as the session clears the lists
  EXPECT_FALSE(w.Panel2->isVisible());
  for (int page = 0; page < 3; ++page) EXPECT_FALSE(w.PageControl->isTabVisible(page));

  ASSERT_TRUE(fixture.WaitIdle());
  ExpectIdle(w);
  EXPECT_EQ(w.ProgressBar->value(), 100);
  EXPECT_TRUE(fixture.LastLogEntry().endsWith(U(" - Úspešne odhlasený")))
      << fixture.LastLogEntry().toStdString();
  EXPECT_EQ(fixture.LastLogKind(), lkSuccess);
  EXPECT_EQ(w.cbLog->currentIndex(), w.cbLog->count() - 1);

  // All three statements arrived, each with its rows.
  EXPECT_TRUE(w.Panel2->isVisible());
  for (int page = 0; page < 3; ++page) EXPECT_TRUE(w.PageControl->isTabVisible(page)) << page;
  // Two rows of the page's heading, then the table of the selected contract.
  EXPECT_EQ(w.lvVypis->topLevelItemCount(), 2 + 9);
  EXPECT_TRUE(Captions(w.lvVypis).contains(U("Volania ")));
  EXPECT_TRUE(Captions(w.lvVypis).contains(U("Voľné SMS")));
  EXPECT_EQ(w.lvRychly->topLevelItemCount(), 4);
  EXPECT_EQ(w.lvFaktury->topLevelItemCount(), 3);
  EXPECT_EQ(w.lvFaktury->topLevelItem(0)->columnCount(), 6);

  // ORVENA_SCREENSHOT=path.png: a picture of each tab of the finished window (path-0.png...).
  if (const char* shot = std::getenv("ORVENA_SCREENSHOT")) {
    const QString base = QString::fromLocal8Bit(shot).chopped(4);
    for (int page = 0; page < 3; ++page) {
      w.PageControl->setCurrentIndex(page);
      QTest::qWait(50);
      EXPECT_TRUE(w.grab().save(base + QStringLiteral("-%1.png").arg(page)));
    }
  }

  // Two contracts: the chooser shows both, and choosing the second one refills the list.
  w.PageControl->setCurrentIndex(0);
  ASSERT_EQ(w.cbContract->count(), 2);
  EXPECT_TRUE(w.pContract->isVisible());
  EXPECT_EQ(w.cbContract->currentIndex(), 0);
  w.cbContract->setFocus();
  QTest::keyClick(w.cbContract, Qt::Key_Down);
  EXPECT_EQ(w.cbContract->currentIndex(), 1);
  EXPECT_EQ(w.lvVypis->topLevelItemCount(), 2 + 3);
  EXPECT_TRUE(Captions(w.lvVypis).contains(U("Paušál Dáta ")));

  // The window closes cleanly and remembers the account.
  w.close();
  EXPECT_EQ(ReadLastUser(fixture.SettingsFile), std::optional<std::string>("demo"));
}

TEST(MainWindowSession, CancelDuringRequestEndsSessionWithoutSignOut) {
  // The demo portal, with the usage page held back long enough to press Cancel.
  test::TTempDir scenarioDir;
  nlohmann::json scenario;
  {
    std::ifstream in(test::ScenarioPath("demo"));
    in >> scenario;
  }
  scenario["faults"] = nlohmann::json::array({{{"page", "usage"}, {"delayMs", 30000}}});
  const std::string scenarioFile = scenarioDir.Path() + "/slow-usage.json";
  std::ofstream(scenarioFile) << scenario.dump();

  test::TPortal portal(scenarioFile);
  TWindowOnPortal fixture(portal);
  TfrMain& w = fixture.W();

  QTest::mouseClick(w.bStiahnut, Qt::LeftButton);
  const QString usageStarted = U(Cp1250ToUtf8("Sťahovanie výpisu (Minúty/SMS) ..."_w));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return fixture.LastLogEntry().endsWith(usageStarted); }, 30000));
  QTest::qWait(200);  // the request is on its way
  ASSERT_EQ(w.bStiahnut->text(), U("Zrušiť"));
  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(w.bStiahnut, Qt::LeftButton);
  ASSERT_TRUE(fixture.WaitIdle(20000));
  EXPECT_LT(clock.elapsed(), 15000) << "the held-back request was not cut short";

  ExpectIdle(w);
  EXPECT_TRUE(fixture.LastLogEntry().endsWith(U(" - Prerušené používateľom")));
  EXPECT_EQ(fixture.LastLogKind(), lkError);
  EXPECT_EQ(portal.RequestLog().find("/authentication/logout"), std::string::npos)
      << portal.RequestLog();
  // Nothing was received, so no tab is shown.
  EXPECT_FALSE(w.Panel2->isVisible());
}

// The environment a Slovak user runs the window in: LC_ALL for the user's separators, and the
// C numeric locale that the toolkit sets from it. Both are put back at the end.
class SlovakEnvironment {
 public:
  SlovakEnvironment() {
    if (const char* all = std::getenv("LC_ALL")) saved_ = all;
    setenv("LC_ALL", "sk_SK.UTF-8", 1);
    active_ = setlocale(LC_NUMERIC, "sk_SK.UTF-8") != nullptr;
  }
  ~SlovakEnvironment() {
    setlocale(LC_NUMERIC, "C");
    if (saved_)
      setenv("LC_ALL", saved_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  bool Active() const { return active_; }

 private:
  std::optional<std::string> saved_;
  bool active_ = false;
};

TEST(MainWindowSession, InvoiceAmountsUnderSlovakLocale) {
  const SlovakEnvironment slovak;
  ASSERT_TRUE(slovak.Active()) << "no sk_SK.UTF-8 locale on this machine (scripts/setup makes it)";
  // Amounts of one to seven integer digits, in euro; the koruna follow from the rate.
  const struct {
    const char* amount;
    const char* shown;  // UTF-8, U+00A0 between thousands
  } cases[] = {
      {"1.5", "1,50 € / 45,19 Sk"},
      {"12.25", "12,25 € / 369,04 Sk"},
      {"123.4", "123,40 € / 3\u00A0717,55 Sk"},
      {"1234.5", "1\u00A0234,50 € / 37\u00A0190,55 Sk"},
      {"12345.67", "12\u00A0345,67 € / 371\u00A0925,65 Sk"},
      {"123456.78", "123\u00A0456,78 € / 3\u00A0719\u00A0258,95 Sk"},
      {"1234567.89", "1\u00A0234\u00A0567,89 € / 37\u00A0192\u00A0592,25 Sk"},
  };
  test::TTempDir scenarioDir;
  nlohmann::json scenario;
  {
    std::ifstream in(test::ScenarioPath("demo"));
    in >> scenario;
  }
  nlohmann::json& entries = scenario["accounts"][0]["invoices"]["entries"];
  const nlohmann::json model = entries[0];
  entries = nlohmann::json::array();
  for (const auto& c : cases) {
    nlohmann::json entry = model;
    entry["invoiceId"] = 4000 + entries.size();
    entry["amount"] = c.amount;
    entry["amountDue"] = c.amount;
    entries.push_back(entry);
  }
  const std::string scenarioFile = scenarioDir.Path() + "/amounts.json";
  std::ofstream(scenarioFile) << scenario.dump();

  test::TPortal portal(scenarioFile);
  TWindowOnPortal fixture(portal);
  TfrMain& w = fixture.W();
  QTest::mouseClick(w.bStiahnut, Qt::LeftButton);
  ASSERT_TRUE(fixture.WaitIdle());
  ASSERT_EQ(w.lvFaktury->topLevelItemCount(), static_cast<int>(std::size(cases)));

  w.PageControl->setCurrentIndex(w.PageOf(TStatementView::Faktury));
  QGuiApplication::clipboard()->clear();
  w.miCopyClick();
  const QString copied = QGuiApplication::clipboard()->text();
  for (int row = 0; row < w.lvFaktury->topLevelItemCount(); ++row) {
    const QString shown = U(cases[row].shown);
    EXPECT_EQ(w.lvFaktury->topLevelItem(row)->text(1).toStdString(), shown.toStdString());
    EXPECT_EQ(w.lvFaktury->topLevelItem(row)->text(2).toStdString(), shown.toStdString());
    EXPECT_TRUE(
        copied.contains(QLatin1Char('\t') + shown + QLatin1Char('\t') + shown + QLatin1Char('\t')))
        << cases[row].amount;
  }
  w.close();
}

TEST(MainWindowSession, ClosingDuringRequestWaitsForWorker) {
  test::TTempDir scenarioDir;
  nlohmann::json scenario;
  {
    std::ifstream in(test::ScenarioPath("demo"));
    in >> scenario;
  }
  scenario["faults"] = nlohmann::json::array({{{"page", "login"}, {"delayMs", 30000}}});
  const std::string scenarioFile = scenarioDir.Path() + "/slow-login.json";
  std::ofstream(scenarioFile) << scenario.dump();

  test::TPortal portal(scenarioFile);
  TWindowOnPortal fixture(portal);
  QTest::mouseClick(fixture.W().bStiahnut, Qt::LeftButton);
  QTest::qWait(300);
  ASSERT_TRUE(fixture.W().Session().RequestsInFlight());
  fixture.W().close();
  EXPECT_EQ(fixture.W().LiveWorkers(), 0);
  fixture.Windows.frMain.reset();  // no done-handler may run after this
  QTest::qWait(100);
}

}  // namespace
}  // namespace orvena
