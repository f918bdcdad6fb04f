// The "História" tab against a running orvena-portal with the series scenario: five downloads
// in the window, then the data the charts hold, the forecast under the line, and the picture.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <fstream>
#include <string>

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

QString U(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}

// The window on the portal with the demo account stored, its settings (and history) in a
// folder of its own.
struct TWindowOnPortal {
  test::TTempDir SettingsDir;
  TWindows Windows;

  explicit TWindowOnPortal(const test::TPortal& portal) {
    const TCommandLine line = test::PortalCommandLine(portal, SettingsDir.Path());
    const std::string settingsFile = SettingsFileName(GetSettingsFolder(line.Config));
    EXPECT_TRUE(SaveAccounts(settingsFile, {test::DemoKonto()}, std::string_view("demo")));
    Windows = CreateWindows(line.Config, settingsFile);
    W().show();
  }

  TfrMain& W() { return *Windows.frMain; }

  void Download() {
    QTest::mouseClick(W().bStiahnut, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !W().Session().Busy() && !W().Session().RequestsInFlight(); }, 60000));
  }

  QString Log() {
    QString text;
    for (int i = 0; i < W().cbLog->count(); ++i) text += W().cbLog->itemText(i) + "\n";
    return text;
  }
};

void Choose(QComboBox* box, const char* utf8) {
  const int index = box->findText(U(utf8));
  ASSERT_GE(index, 0) << utf8;
  box->setCurrentIndex(index);
}

TEST(HistoryTab, ChartsHoldTheSeriesOfFiveDemoDownloads) {
  test::TPortal portal(test::ScenarioPath("series"));
  TWindowOnPortal fixture(portal);
  TfrMain& w = fixture.W();
  EXPECT_EQ(w.tsHistoria, nullptr);  // made with the statements, at the first download
  EXPECT_FALSE(std::filesystem::exists(fixture.SettingsDir.Path() + "/history.sqlite3"));

  int page = -1;
  for (int day = 0; day < 5; ++day) {
    fixture.Download();
    page = w.PageControl->indexOf(w.tsHistoria);
    ASSERT_EQ(page, 3);  // after the three statement tabs
    EXPECT_TRUE(w.PageControl->isTabVisible(page)) << day;
    EXPECT_FALSE(w.PageControl->isTabVisible(page) && w.PageControl->currentIndex() == page);
  }
  EXPECT_FALSE(fixture.Log().contains(U("História"))) << fixture.Log().toStdString();

  w.PageControl->setCurrentIndex(page);
  THistoryTab& tab = *w.tsHistoria;
  ASSERT_NE(tab.cbHistoryContract, nullptr);
  // The charts' module is loaded beside the test as beside the program.
  ASSERT_NE(tab.Charts(), nullptr) << fixture.Log().toStdString();
  THistoryCharts& charts = *tab.Charts();
  ASSERT_EQ(tab.cbHistoryContract->count(), 2);
  EXPECT_EQ(tab.cbHistoryContract->currentText(), U("0905123456"));
  EXPECT_EQ(tab.cbHistoryRow->count(), 6);  // the rows with a quantity or "Neobmedzene"
  // The first row that runs out is shown first (MMS, 20 falling by one a day).
  EXPECT_EQ(tab.cbHistoryRow->currentText(), U("Voľné MMS"));
  EXPECT_EQ(tab.lForecast->text(), U("Pri tomto tempe sa minie 05.01.2027"));

  // The data row: one point per download at its statement's date, falling 380.5 MB a day.
  Choose(tab.cbHistoryRow, "Voľné dáta v SR");
  const QList<QPointF> points = charts.UsagePoints();
  ASSERT_EQ(points.size(), 5);
  for (int day = 0; day < 5; ++day) {
    const QDateTime when(QDate(2026, 12, 16 + day), QTime(6, 0));
    EXPECT_EQ(points[day].x(), static_cast<qreal>(when.toMSecsSinceEpoch())) << day;
    EXPECT_DOUBLE_EQ(points[day].y(), 8192.0 - 380.5 * day) << day;
  }
  EXPECT_EQ(tab.PointText(1), U("17.12.2026: 7 811,5 MB"));
  // Hovering a point shows its date and value.
  QTest::qWait(50);  // the chart lays itself out when shown
  const QPoint at = charts.PointPosition(2);
  QTest::mouseMove(tab.cvUsage->viewport(), at + QPoint(0, 1));
  QTest::mouseMove(tab.cvUsage->viewport(), at);
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000));
  EXPECT_EQ(QToolTip::text(), U("18.12.2026: 7 431,0 MB"));
  QTest::qWait(1500);  // and keeps it while the pointer rests there
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), U("18.12.2026: 7 431,0 MB"));
  EXPECT_EQ(tab.lForecast->text(), U("Pri tomto tempe sa minie 06.01.2027"));

  Choose(tab.cbHistoryRow, "Voľné minúty do všetkých sietí");
  EXPECT_EQ(charts.UsagePoints().size(), 5);
  EXPECT_EQ(tab.lForecast->text(), U("Vystačí do konca obdobia"));
  Choose(tab.cbHistoryRow, "Voľné SMS");
  EXPECT_EQ(tab.lForecast->text(), U("Zostatok v tomto období neklesá"));
  Choose(tab.cbHistoryRow, "Voľné minúty v sieti Orvena");
  EXPECT_TRUE(charts.UsagePoints().isEmpty());
  EXPECT_EQ(tab.lForecast->text(), U("Neobmedzený zostatok"));

  // The second contract has rows of its own.
  Choose(tab.cbHistoryContract, "0915987654");
  ASSERT_EQ(tab.cbHistoryRow->count(), 2);
  EXPECT_EQ(tab.cbHistoryRow->currentText(), U("Voľné dáta"));
  ASSERT_EQ(charts.UsagePoints().size(), 5);
  EXPECT_DOUBLE_EQ(charts.UsagePoints()[4].y(), 9870.0 - 4 * 250);

  // Invoices: one bar per billing period, the unpaid part of the newest one marked.
  EXPECT_EQ(tab.Periods(),
            (QStringList{"07/2026", "08/2026", "09/2026", "10/2026", "11/2026", "12/2026"}));
  ASSERT_EQ(charts.PaidAmounts().size(), 6);
  ASSERT_EQ(charts.UnpaidAmounts().size(), 6);
  const double paid[] = {29.8, 24.15, 22.9, 31.9, 25.5, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(charts.PaidAmounts()[i], paid[i]) << i;
    EXPECT_DOUBLE_EQ(charts.UnpaidAmounts()[i], i == 5 ? 27.4 : 0) << i;
  }
  // Each period's label is drawn whole beside its bar, also in a 144 DPI desktop's fonts: an
  // axis without room for a label shortens it to "...".
  QTest::qWait(100);
  QStringList labels;
  auto* invoiceView = qobject_cast<QGraphicsView*>(tab.cvInvoices);
  ASSERT_NE(invoiceView, nullptr);
  for (const QGraphicsItem* item : invoiceView->scene()->items())
    if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item); text && text->isVisible())
      labels << text->toPlainText();
  for (const QString& period : tab.Periods())
    EXPECT_TRUE(labels.contains(period))
        << period.toStdString() << " among " << labels.join(QStringLiteral(" | ")).toStdString();

  test::TTempDir pictures;
  const QString png = QString::fromStdString(pictures.Path() + "/historia.png");
  ASSERT_TRUE(tab.SaveChartsPng(png));
  const QImage image(png);
  EXPECT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 600);

  // Another account without history hides the tab; choosing the demo again brings it back.
  TKonto other;
  other.Login = "other";
  w.Accounts().Add(other);
  w.AccountsChanged();
  Choose(w.cbList, "other");
  EXPECT_FALSE(w.PageControl->isTabVisible(page));
  EXPECT_NE(w.PageControl->currentIndex(), page);
  Choose(w.cbList, "demo");
  EXPECT_TRUE(w.PageControl->isTabVisible(page));

  // ORVENA_SCREENSHOT=path.png: the window with the tab shown.
  if (const char* shot = std::getenv("ORVENA_SCREENSHOT")) {
    w.PageControl->setCurrentIndex(page);
    Choose(tab.cbHistoryContract, "0905123456");
    Choose(tab.cbHistoryRow, "Voľné dáta v SR");
    QTest::qWait(100);
    EXPECT_TRUE(w.grab().save(QString::fromLocal8Bit(shot)));
  }
}

// A corrupt history file is moved aside: the download shows all the same, one warning says so,
// and the new history holds the download.
TEST(HistoryTab, CorruptHistoryIsMovedAsideAndTheDownloadStillShown) {
  test::TPortal portal(test::ScenarioPath("series"));
  TWindowOnPortal fixture(portal);
  TfrMain& w = fixture.W();
  const std::string path = fixture.SettingsDir.Path() + "/history.sqlite3";
  std::ofstream(path, std::ios::binary) << std::string(4096, '\x5a');

  fixture.Download();
  EXPECT_TRUE(w.Panel2->isVisible());
  EXPECT_EQ(w.lvVypis->topLevelItemCount(), 2 + 9);
  const int last = w.cbLog->count() - 1;
  EXPECT_TRUE(w.cbLog->itemText(last).contains(
      U("Súbor histórie výpisov bol poškodený; odložený je ako history.sqlite3.broken-")))
      << fixture.Log().toStdString();
  EXPECT_EQ(w.cbLog->Kind(last), lkWarning);
  EXPECT_TRUE(w.cbLog->itemText(last - 1).endsWith(U(" - Úspešne odhlasený")));
  EXPECT_TRUE(w.PageControl->isTabVisible(w.PageControl->indexOf(w.tsHistoria)));

  int broken = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fixture.SettingsDir.Path()))
    if (entry.path().filename().string().rfind("history.sqlite3.broken-", 0) == 0) {
      ++broken;
      EXPECT_EQ(std::filesystem::file_size(entry.path()), 4096u);
    }
  EXPECT_EQ(broken, 1);
}

}  // namespace
}  // namespace orvena
