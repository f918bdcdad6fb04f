// The History tab's two charts behind a plain interface. Qt Charts, and the OpenGL libraries
// it pulls in, cost start-up time and memory in every window, although the charts are seen
// only on the History tab; so the charts live in a module that is loaded when the tab first
// shows them (NewHistoryCharts), and nothing else in the program links Qt Charts.
#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace orvena {

class THistoryCharts {
 public:
  virtual ~THistoryCharts() = default;

  // The chart views, children of the widget given to the module's factory.
  virtual QAbstractScrollArea* UsageView() = 0;
  virtual QAbstractScrollArea* InvoicesView() = 0;

  // The remaining quantity over time: x in msecs since the epoch, y the quantity; the unit is
  // the value axis's title.
  virtual void ShowUsage(const QList<QPointF>& points, const QString& unit) = 0;
  // One lying bar per billing period, its paid part and its unpaid part stacked.
  virtual void ShowInvoices(const QStringList& periods, const QList<double>& paid,
                            const QList<double>& unpaid) = 0;

  // What the charts hold, for tests: the line's points, the bars' amounts, and where a point
  // of the line is drawn in the usage view's viewport.
  virtual QList<QPointF> UsagePoints() const = 0;
  virtual QList<double> PaidAmounts() const = 0;
  virtual QList<double> UnpaidAmounts() const = 0;
  virtual QPoint PointPosition(int index) const = 0;

  // Called with the index of the point (nearest by time) or the period under the pointer,
  // -1 when the pointer leaves it.
  std::function<void(int)> UsageHovered;
  std::function<void(int)> InvoiceHovered;
};

// The module's one entry, looked up by this name.
using TNewHistoryCharts = THistoryCharts* (*)(QWidget* parent);
inline constexpr const char* kNewHistoryChartsSymbol = "OrvenaNewHistoryCharts";

// The charts from the module, children of parent; nullptr when the module is missing or
// cannot be loaded (the reason is in *error). The module is looked for beside the executable
// (the build tree), then in the installed library folder.
THistoryCharts* NewHistoryCharts(QWidget* parent, QString* error = nullptr);

}  // namespace orvena
