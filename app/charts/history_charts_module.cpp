// The History tab's charts in Qt Charts, built as the module that the window loads when the
// tab is first shown. It links Qt alone, none of the program's libraries.
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QHorizontalStackedBarSeries>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "app/history_charts.h"

namespace orvena {
namespace {

QChart* NewChart(const QFont& font) {
  auto* chart = new QChart;
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setBackgroundRoundness(0);
  chart->setTitleFont(font);
  chart->legend()->setFont(font);
  return chart;
}

QList<double> Amounts(const QBarSet* set) {
  QList<double> amounts;
  for (int i = 0; i < set->count(); ++i) amounts.append(set->at(i));
  return amounts;
}

class TQtHistoryCharts : public THistoryCharts {
 public:
  explicit TQtHistoryCharts(QWidget* parent) {
    const QFont font = parent->font();
    usageView_ = new QChartView(NewChart(font), parent);
    usageView_->setObjectName(QStringLiteral("cvUsage"));
    usageView_->setRenderHint(QPainter::Antialiasing);
    invoicesView_ = new QChartView(NewChart(font), parent);
    invoicesView_->setObjectName(QStringLiteral("cvInvoices"));
    invoicesView_->setRenderHint(QPainter::Antialiasing);

    QChart* usage = usageView_->chart();
    usage->legend()->hide();
    line_ = new QLineSeries;
    line_->setPointsVisible(true);
    usage->addSeries(line_);
    time_ = new QDateTimeAxis;
    time_->setFormat(QStringLiteral("dd.MM."));
    time_->setLabelsFont(font);
    usage->addAxis(time_, Qt::AlignBottom);
    line_->attachAxis(time_);
    amount_ = new QValueAxis;
    amount_->setLabelFormat(QStringLiteral("%.0f"));
    amount_->setLabelsFont(font);
    amount_->setTitleFont(font);
    usage->addAxis(amount_, Qt::AlignLeft);
    line_->attachAxis(amount_);
    QObject::connect(line_, &QLineSeries::hovered, line_, [this](const QPointF& at, bool state) {
      int nearest = -1;
      if (state) {
        // The nearest point by time: the line reports where on it the pointer is.
        const auto points = line_->points();
        for (int i = 0; i < points.size(); ++i)
          if (nearest < 0 ||
              std::abs(points[i].x() - at.x()) < std::abs(points[nearest].x() - at.x()))
            nearest = i;
      }
      if (UsageHovered) UsageHovered(nearest);
    });

    QChart* invoices = invoicesView_->chart();
    invoices->setTitle(QStringLiteral("Faktúry v eurách"));
    invoices->legend()->setAlignment(Qt::AlignBottom);
    paid_ = new QBarSet(QStringLiteral("Zaplatené"));
    paid_->setColor(QColor(0x4a, 0x86, 0xc8));
    unpaid_ = new QBarSet(QStringLiteral("Nezaplatené"));
    unpaid_->setColor(QColor(0xd9, 0x3b, 0x30));
    // Lying bars: the periods read in full on the left however many there are.
    auto* stack = new QHorizontalStackedBarSeries;
    stack->append(paid_);
    stack->append(unpaid_);
    invoices->addSeries(stack);
    periods_ = new QBarCategoryAxis;
    periods_->setLabelsFont(font);
    invoices->addAxis(periods_, Qt::AlignLeft);
    stack->attachAxis(periods_);
    euro_ = new QValueAxis;
    euro_->setLabelFormat(QStringLiteral("%.0f"));
    euro_->setLabelsFont(font);
    invoices->addAxis(euro_, Qt::AlignBottom);
    stack->attachAxis(euro_);
    QObject::connect(stack, &QHorizontalStackedBarSeries::hovered, stack,
                     [this](bool state, int index, QBarSet*) {
                       if (InvoiceHovered) InvoiceHovered(state ? index : -1);
                     });
  }

  QAbstractScrollArea* UsageView() override { return usageView_; }
  QAbstractScrollArea* InvoicesView() override { return invoicesView_; }

  void ShowUsage(const QList<QPointF>& points, const QString& unit) override {
    line_->replace(points);
    if (!points.isEmpty()) {
      qint64 from = static_cast<qint64>(points.front().x());
      qint64 to = static_cast<qint64>(points.back().x());
      constexpr qint64 kHalfDay = 12LL * 3600 * 1000;
      if (to - from < 2 * kHalfDay) {
        from -= kHalfDay;
        to += kHalfDay;
      }
      time_->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
      time_->setTickCount(std::clamp(static_cast<int>(points.size()), 2, 6));
    }
    double top = 1;
    for (const QPointF& p : points) top = std::max(top, p.y());
    amount_->setRange(0, top * 1.1);
    amount_->applyNiceNumbers();
    amount_->setTitleText(unit);
  }

  void ShowInvoices(const QStringList& periods, const QList<double>& paid,
                    const QList<double>& unpaid) override {
    paid_->remove(0, paid_->count());
    unpaid_->remove(0, unpaid_->count());
    paid_->append(paid);
    unpaid_->append(unpaid);
    double top = 1;
    for (int i = 0; i < paid.size() && i < unpaid.size(); ++i)
      top = std::max(top, paid[i] + unpaid[i]);
    periods_->clear();
    periods_->append(periods);
    // A period's label needs its line, and the few pixels around it, beside its bar, or the
    // axis shortens it to "...": the view asks for that room, and for six lines more (the
    // title, the legend, the amounts' axis and the margins).
    const int line = QFontMetrics(periods_->labelsFont()).lineSpacing();
    invoicesView_->setMinimumHeight(static_cast<int>(periods.size()) * (line + 12) + 6 * line);
    euro_->setRange(0, top * 1.1);
    euro_->applyNiceNumbers();
  }

  QList<QPointF> UsagePoints() const override { return line_->points(); }
  QList<double> PaidAmounts() const override { return Amounts(paid_); }
  QList<double> UnpaidAmounts() const override { return Amounts(unpaid_); }
  QPoint PointPosition(int index) const override {
    const QList<QPointF> points = line_->points();
    if (index < 0 || index >= points.size()) return {};
    QChart* chart = usageView_->chart();
    return usageView_->mapFromScene(chart->mapToScene(chart->mapToPosition(points[index])));
  }

 private:
  QChartView* usageView_;
  QChartView* invoicesView_;
  QLineSeries* line_;
  QDateTimeAxis* time_;
  QValueAxis* amount_;
  QBarSet* paid_;
  QBarSet* unpaid_;
  QBarCategoryAxis* periods_;
  QValueAxis* euro_;
};

}  // namespace
}  // namespace orvena

extern "C" Q_DECL_EXPORT orvena::THistoryCharts* OrvenaNewHistoryCharts(QWidget* parent) {
  return new orvena::TQtHistoryCharts(parent);
}
