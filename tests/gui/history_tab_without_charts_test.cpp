// The "História" tab when the charts' module is missing (this test runs from a folder without
// it): the tab still opens, with the figures in two tables and a line that says why.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>

#include "accounts/accounts_file.h"
#include "app/history_tab.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "common/settings_folder.h"
#include "session/session.h"
#include "tests/gui/demo_window.h"
#include "tests/support/portal_process.h"

namespace orvena {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QStringList Row(const QTreeWidget* table, int index) {
  QStringList texts;
  const QTreeWidgetItem* item = table->topLevelItem(index);
  for (int column = 0; item && column < table->columnCount(); ++column) texts << item->text(column);
  return texts;
}

TEST(HistoryTabWithoutCharts, ShowsTheFiguresInTablesAndSaysWhy) {
  test::TPortal portal(test::ScenarioPath("series"));
  test::TTempDir settingsDir;
  const TCommandLine line = test::PortalCommandLine(portal, settingsDir.Path());
  const std::string settingsFile = SettingsFileName(GetSettingsFolder(line.Config));
  ASSERT_TRUE(SaveAccounts(settingsFile, {test::DemoKonto()}, std::string_view("demo")));
  TWindows windows = CreateWindows(line.Config, settingsFile);
  TfrMain& w = *windows.frMain;
  w.show();
  for (int day = 0; day < 2; ++day) {
    QTest::mouseClick(w.bStiahnut, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !w.Session().Busy() && !w.Session().RequestsInFlight(); }, 60000));
  }

  const int page = w.PageControl->indexOf(w.tsHistoria);
  ASSERT_TRUE(w.PageControl->isTabVisible(page));
  w.PageControl->setCurrentIndex(page);
  THistoryTab& tab = *w.tsHistoria;
  EXPECT_EQ(tab.Charts(), nullptr);
  ASSERT_NE(tab.lNoCharts, nullptr);
  // Widgets laid out into a shown tab show on the next turn of the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tab.lNoCharts->isVisible(); }, 3000));
  EXPECT_EQ(tab.lNoCharts->text(),
            U("Grafy nie sú k dispozícii (chýba modul grafov), údaje sú v tabuľkách."));
  const QString lastLog = w.cbLog->itemText(w.cbLog->count() - 1);
  EXPECT_TRUE(lastLog.contains(U("Grafy histórie sa nedajú zobraziť: "))) << lastLog.toStdString();
  EXPECT_EQ(w.cbLog->Kind(w.cbLog->count() - 1), lkWarning);

  // The chosen row's points, one per download, and the forecast under them as with charts.
  ASSERT_NE(tab.lvHistory, nullptr);
  EXPECT_TRUE(tab.lvHistory->isVisible());
  tab.cbHistoryRow->setCurrentIndex(tab.cbHistoryRow->findText(U("Voľné dáta v SR")));
  ASSERT_EQ(tab.lvHistory->topLevelItemCount(), 2);
  EXPECT_EQ(Row(tab.lvHistory, 1), (QStringList{"17.12.2026", U("7 811,5 MB")}));
  EXPECT_FALSE(tab.lForecast->text().isEmpty());

  // Invoices: one row per billing period, the unpaid part in its own column.
  ASSERT_EQ(tab.lvHistoryInvoices->topLevelItemCount(), 6);
  const QStringList newest = Row(tab.lvHistoryInvoices, 5);
  ASSERT_EQ(newest.size(), 3);
  EXPECT_EQ(newest[0], "12/2026");
  // The amounts in the locale's number format.
  EXPECT_TRUE(QRegularExpression(U("^0[.,]00 €$")).match(newest[1]).hasMatch())
      << newest[1].toStdString();
  EXPECT_TRUE(QRegularExpression(U("^27[.,]40 €$")).match(newest[2]).hasMatch())
      << newest[2].toStdString();

  // No picture of tables: the button is hidden and saving says no.
  EXPECT_FALSE(tab.bSaveChart->isVisible());
  test::TTempDir pictures;
  EXPECT_FALSE(tab.SaveChartsPng(QString::fromStdString(pictures.Path() + "/historia.png")));

  // ORVENA_SCREENSHOT=path.png: the window with the tab shown.
  if (const char* shot = std::getenv("ORVENA_SCREENSHOT")) {
    QTest::qWait(100);
    EXPECT_TRUE(w.grab().save(QString::fromLocal8Bit(shot)));
  }
}

}  // namespace
}  // namespace orvena
