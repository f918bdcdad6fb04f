// The "História" tab beside the statement tabs: a chosen usage row's remaining quantity over
// time with the forecast under it, and the invoice amounts per billing period with the unpaid
// part marked. The history is first opened when a download ends, never at start-up; from then
// on the tab shows whenever the history holds data for the account chosen in cbList.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/history_charts.h"
#include "common/config.h"
#include "history/history_recorder.h"

class QAbstractScrollArea;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace orvena {

class TfrMain;

class THistoryTab : public QWidget {
  Q_OBJECT
 public:
  // Adds itself, hidden, to the window's page control after the statement tabs.
  THistoryTab(TfrMain& window, const TConfig& config);
  ~THistoryTab() override;

  // Only the sign-out is left of a session with statements: they are kept meanwhile, on a
  // thread of the history's own, so that the window is not held up by the disk.
  void Read(const TDownloadedStatements& statements);
  // A session has ended with statements: keeps them (a failure becomes a warning in the
  // activity log) and shows the tab when the history holds data for the chosen account.
  void Downloaded(const TDownloadedStatements& statements);

  // Saves both charts with the forecast as one PNG picture; false when it cannot be written
  // (or when the charts could not be loaded).
  bool SaveChartsPng(const QString& fileName);

  // The charts, nullptr before the tab was first shown or when their module is missing; then
  // the tab shows the same figures in two tables (lvHistory, lvHistoryInvoices) under lNoCharts.
  THistoryCharts* Charts() const { return charts_.get(); }
  // The hover text of the line's point at index (its date and value).
  QString PointText(int index) const;
  QStringList Periods() const { return periods_; }

  QComboBox* cbHistoryContract = nullptr;
  QComboBox* cbHistoryRow = nullptr;
  QPushButton* bSaveChart = nullptr;
  QLabel* lForecast = nullptr;
  QAbstractScrollArea* cvUsage = nullptr;
  QAbstractScrollArea* cvInvoices = nullptr;
  QWidget* pCharts = nullptr;
  QLabel* lNoCharts = nullptr;
  QTreeWidget* lvHistory = nullptr;
  QTreeWidget* lvHistoryInvoices = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh();      // the tab's visibility for the account chosen in cbList
  void BuildCharts();  // on first use only, so that start-up loads and builds no chart
  void BuildTables();  // in place of the charts when their module is missing
  void Reload();       // contracts, rows and invoices of the account
  void FillRows();     // the rows of the chosen contract
  void ShowRow();      // the line chart and the forecast
  void ShowInvoices();
  void bSaveChartClick();
  void ShowHoverText(QWidget* view);

  TfrMain& window_;
  THistoryRecorder recorder_;
  bool opened_ = false;  // a download has ended in this window
  bool stale_ = true;    // the charts wait for a reload when next shown
  std::string login_;
  std::vector<THistoryPoint> points_;  // of the line, in its order
  QStringList periods_;
  QString hoverText_;  // of the point or bar under the pointer; empty when none
  std::unique_ptr<THistoryCharts> charts_;  // its views are children of pCharts
};

}  // namespace orvena
