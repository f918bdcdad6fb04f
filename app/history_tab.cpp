#include "app/history_tab.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "app/main_window.h"
#include "common/invoice_format.h"
#include "common/text.h"
#include "history/forecast.h"
#include "history/row_forecast.h"

namespace orvena {
namespace {

constexpr int kShownPeriods = 6;  // half a year of invoices: labels stay readable

QString W(std::string_view cp1250) {
  return QString::fromStdString(Cp1250ToUtf8(cp1250));
}
std::string A(const QString& text) {
  return Utf8ToCp1250(text.toStdString());
}

// The tab's picture: a falling line over two axes.
QIcon HistoryIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
  painter.drawLine(QPointF(1.5, 1), QPointF(1.5, 14.5));
  painter.drawLine(QPointF(1.5, 14.5), QPointF(15, 14.5));
  painter.setPen(QPen(QColor(0x1f, 0x6f, 0xc5), 1.6));
  const QPointF line[] = {{3.5, 3.5}, {6.5, 6}, {9.5, 7.5}, {13.5, 12}};
  painter.drawPolyline(line, 4);
  return QIcon(pixmap);
}

// "2026-12-16T06:00" is the portal's wall-clock time, "...Z" a UTC time.
QDateTime TimeOf(const std::string& iso) {
  return QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
}

QString Euro(double value) {
  return W(FormatNumber2(value, TNumberFormat::FromLocale())) + QStringLiteral(" €");
}

// A period's bar: "11/2026", the month its last day falls in.
QString PeriodCaption(const std::string& periodLast) {
  const QDate last = QDate::fromString(QString::fromStdString(periodLast), Qt::ISODate);
  return last.toString(QStringLiteral("MM/yyyy"));
}

QChart* NewChart(const QFont& font) {
  auto* chart = new QChart;
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setBackgroundRoundness(0);
  chart->setTitleFont(font);
  chart->legend()->setFont(font);
  return chart;
}

template <class TAxis>
TAxis* AxisOf(QChart* chart, Qt::Alignment side) {
  const auto axes = chart->axes(side == Qt::AlignBottom ? Qt::Horizontal : Qt::Vertical);
  return axes.isEmpty() ? nullptr : qobject_cast<TAxis*>(axes.first());
}

}  // namespace

THistoryTab::THistoryTab(TfrMain& window, const TConfig& config)
    : window_(window), recorder_(config) {
  setObjectName(QStringLiteral("tsHistoria"));
  QTabWidget* pages = window_.PageControl;
  pages->addTab(this, HistoryIcon(), QStringLiteral("História"));
  pages->setTabVisible(pages->indexOf(this), false);
  // Runs after the window's own handler, which makes the chosen item the selected account.
  connect(window_.cbList, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
}

THistoryTab::~THistoryTab() = default;

void THistoryTab::Downloaded(const TDownloadedStatements& statements) {
  opened_ = true;
  for (const std::string& entry : recorder_.Record(statements))
    window_.LogMessage(entry, -1, lkWarning);
  stale_ = true;
  Refresh();
}

void THistoryTab::Refresh() {
  if (!opened_) return;  // start-up and the time before the first download never open it
  const TKonto* konto = window_.SelectedAccount();
  THistoryStore* store = recorder_.Reader();
  const bool hasData = konto && store && store->HasData(konto->Login);
  QTabWidget* pages = window_.PageControl;
  pages->setTabVisible(pages->indexOf(this), hasData);
  if (!hasData) return;
  if (konto->Login != login_) {
    login_ = konto->Login;
    stale_ = true;
  }
  if (isVisible() && stale_) Reload();
}

void THistoryTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_ && !login_.empty()) Reload();
}

void THistoryTab::BuildCharts() {
  if (pCharts) return;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(4);

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  auto* lContract = new QLabel(QStringLiteral("Kontrakt:"), this);
  cbHistoryContract = new QComboBox(this);
  cbHistoryContract->setObjectName(QStringLiteral("cbHistoryContract"));
  cbHistoryContract->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* lRow = new QLabel(QStringLiteral("Položka:"), this);
  cbHistoryRow = new QComboBox(this);
  cbHistoryRow->setObjectName(QStringLiteral("cbHistoryRow"));
  cbHistoryRow->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbHistoryRow->setMinimumContentsLength(12);
  bSaveChart = new QPushButton(QStringLiteral("Uložiť ako PNG…"), this);
  bSaveChart->setObjectName(QStringLiteral("bSaveChart"));
  top->addWidget(lContract);
  top->addWidget(cbHistoryContract);
  top->addSpacing(6);
  top->addWidget(lRow);
  top->addWidget(cbHistoryRow, 1);
  top->addSpacing(6);
  top->addWidget(bSaveChart);

  pCharts = new QWidget(this);
  pCharts->setObjectName(QStringLiteral("pCharts"));
  pCharts->setAutoFillBackground(true);
  auto* charts = new QHBoxLayout(pCharts);
  charts->setContentsMargins(0, 0, 0, 0);
  charts->setSpacing(4);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  cvUsage = new QChartView(NewChart(font()), pCharts);
  cvUsage->setObjectName(QStringLiteral("cvUsage"));
  cvUsage->setRenderHint(QPainter::Antialiasing);
  lForecast = new QLabel(pCharts);
  lForecast->setObjectName(QStringLiteral("lForecast"));
  left->addWidget(cvUsage, 1);
  left->addWidget(lForecast);
  cvInvoices = new QChartView(NewChart(font()), pCharts);
  cvInvoices->setObjectName(QStringLiteral("cvInvoices"));
  cvInvoices->setRenderHint(QPainter::Antialiasing);
  charts->addLayout(left, 3);
  charts->addWidget(cvInvoices, 2);
  column->addLayout(top);
  column->addWidget(pCharts, 1);

  QChart* usage = cvUsage->chart();
  usage->legend()->hide();
  line_ = new QLineSeries;
  line_->setPointsVisible(true);
  usage->addSeries(line_);
  auto* time = new QDateTimeAxis;
  time->setFormat(QStringLiteral("dd.MM."));
  time->setLabelsFont(font());
  usage->addAxis(time, Qt::AlignBottom);
  line_->attachAxis(time);
  auto* amount = new QValueAxis;
  amount->setLabelFormat(QStringLiteral("%.0f"));
  amount->setLabelsFont(font());
  amount->setTitleFont(font());
  usage->addAxis(amount, Qt::AlignLeft);
  line_->attachAxis(amount);
  connect(line_, &QLineSeries::hovered, this, [this](const QPointF& at, bool state) {
    hoverText_.clear();
    if (state && !points_.empty()) {
      // The nearest point by time: the line reports where on it the pointer is.
      const auto points = line_->points();
      int nearest = 0;
      for (int i = 1; i < points.size(); ++i)
        if (std::abs(points[i].x() - at.x()) < std::abs(points[nearest].x() - at.x())) nearest = i;
      hoverText_ = PointText(nearest);
    }
    ShowHoverText(cvUsage);
  });

  QChart* invoices = cvInvoices->chart();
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
  auto* periods = new QBarCategoryAxis;
  periods->setLabelsFont(font());
  invoices->addAxis(periods, Qt::AlignLeft);
  stack->attachAxis(periods);
  auto* euro = new QValueAxis;
  euro->setLabelFormat(QStringLiteral("%.0f"));
  euro->setLabelsFont(font());
  invoices->addAxis(euro, Qt::AlignBottom);
  stack->attachAxis(euro);
  connect(
      stack, &QHorizontalStackedBarSeries::hovered, this, [this](bool state, int index, QBarSet*) {
        hoverText_.clear();
        if (state && index >= 0 && index < periods_.size()) {
          hoverText_ =
              periods_[index] + QStringLiteral(": ") + Euro(paid_->at(index) + unpaid_->at(index));
          if (unpaid_->at(index) > 0)
            hoverText_ += QStringLiteral(", nezaplatené ") + Euro(unpaid_->at(index));
        }
        ShowHoverText(cvInvoices);
      });
  // The scene answers the tooltip event of a resting pointer itself, with nothing: it would
  // take the point's text away again.
  cvUsage->viewport()->installEventFilter(this);
  cvInvoices->viewport()->installEventFilter(this);

  connect(cbHistoryContract, &QComboBox::currentIndexChanged, this, [this] {
    FillRows();
    ShowRow();
  });
  connect(cbHistoryRow, &QComboBox::currentIndexChanged, this, [this] { ShowRow(); });
  connect(bSaveChart, &QPushButton::clicked, this, &THistoryTab::bSaveChartClick);
}

bool THistoryTab::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip &&
      (watched == cvUsage->viewport() || watched == cvInvoices->viewport())) {
    ShowHoverText(static_cast<QWidget*>(watched));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void THistoryTab::ShowHoverText(QWidget* view) {
  if (hoverText_.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(QCursor::pos(), hoverText_, view);
}

void THistoryTab::Reload() {
  THistoryStore* store = recorder_.Reader();
  if (!store) return;
  BuildCharts();
  stale_ = false;
  {
    const QSignalBlocker block(cbHistoryContract);
    const QString chosen = cbHistoryContract->currentText();
    cbHistoryContract->clear();
    for (const std::string& contract : store->Contracts(login_))
      cbHistoryContract->addItem(W(contract));
    cbHistoryContract->setCurrentIndex(std::max(0, cbHistoryContract->findText(chosen)));
  }
  FillRows();
  ShowRow();
  ShowInvoices();
}

void THistoryTab::FillRows() {
  THistoryStore* store = recorder_.Reader();
  if (!store) return;
  const QSignalBlocker block(cbHistoryRow);
  const QString chosen = cbHistoryRow->currentText();
  cbHistoryRow->clear();
  const std::string contract = A(cbHistoryContract->currentText());
  const std::vector<std::string> captions = store->Captions(login_, contract);
  for (const std::string& caption : captions) cbHistoryRow->addItem(W(caption));
  int index = cbHistoryRow->findText(chosen);
  // Without an earlier choice, the first row that runs out comes first: it matters most.
  for (std::size_t i = 0; index < 0 && i < captions.size(); ++i) {
    const TForecastKind kind =
        RowForecast(*store, store->Series(login_, contract, captions[i])).Kind;
    if (kind == TForecastKind::RunsOut || kind == TForecastKind::UsedUp)
      index = static_cast<int>(i);
  }
  cbHistoryRow->setCurrentIndex(std::max(0, index));
}

void THistoryTab::ShowRow() {
  THistoryStore* store = recorder_.Reader();
  if (!store || !line_) return;
  points_.clear();
  QList<QPointF> points;
  std::string unit;
  THistoryRow row;
  if (cbHistoryRow->currentIndex() >= 0)
    row =
        store->Series(login_, A(cbHistoryContract->currentText()), A(cbHistoryRow->currentText()));
  for (const THistoryPoint& point : row.Points) {
    const QDateTime time = TimeOf(point.Time());
    if (!point.Quantity || !time.isValid()) continue;  // unlimited: nothing to draw
    points.append(QPointF(static_cast<qreal>(time.toMSecsSinceEpoch()), *point.Quantity));
    points_.push_back(point);
    unit = point.Unit;
  }
  line_->replace(points);

  QChart* chart = cvUsage->chart();
  if (auto* time = AxisOf<QDateTimeAxis>(chart, Qt::AlignBottom); time && !points.isEmpty()) {
    qint64 from = static_cast<qint64>(points.front().x());
    qint64 to = static_cast<qint64>(points.back().x());
    constexpr qint64 kHalfDay = 12LL * 3600 * 1000;
    if (to - from < 2 * kHalfDay) {
      from -= kHalfDay;
      to += kHalfDay;
    }
    time->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    time->setTickCount(std::clamp(static_cast<int>(points.size()), 2, 6));
  }
  if (auto* amount = AxisOf<QValueAxis>(chart, Qt::AlignLeft)) {
    double top = 1;
    for (const QPointF& p : points) top = std::max(top, p.y());
    amount->setRange(0, top * 1.1);
    amount->applyNiceNumbers();
    amount->setTitleText(W(unit));
  }

  lForecast->setText(row.Points.empty() ? QString() : W(ForecastText(RowForecast(*store, row))));
}

void THistoryTab::ShowInvoices() {
  THistoryStore* store = recorder_.Reader();
  if (!store || !paid_) return;
  THistoryFilter filter;
  filter.Login = login_;
  std::vector<THistoryInvoice> invoices;
  for (THistoryInvoice& invoice : store->Invoices(filter))
    if (invoice.Euro && !invoice.PeriodLast.empty()) invoices.push_back(std::move(invoice));
  std::sort(invoices.begin(), invoices.end(),
            [](const auto& a, const auto& b) { return a.PeriodLast < b.PeriodLast; });
  if (invoices.size() > static_cast<std::size_t>(kShownPeriods))
    invoices.erase(invoices.begin(), invoices.end() - kShownPeriods);

  periods_.clear();
  paid_->remove(0, paid_->count());
  unpaid_->remove(0, unpaid_->count());
  double top = 1;
  for (const THistoryInvoice& invoice : invoices) {
    const double due = std::clamp(invoice.EuroDue.value_or(0), 0.0, *invoice.Euro);
    periods_ << PeriodCaption(invoice.PeriodLast);
    paid_->append(*invoice.Euro - due);
    unpaid_->append(due);
    top = std::max(top, *invoice.Euro);
  }
  QChart* chart = cvInvoices->chart();
  if (auto* axis = AxisOf<QBarCategoryAxis>(chart, Qt::AlignLeft)) {
    axis->clear();
    axis->append(periods_);
  }
  if (auto* euro = AxisOf<QValueAxis>(chart, Qt::AlignBottom)) {
    euro->setRange(0, top * 1.1);
    euro->applyNiceNumbers();
  }
}

QString THistoryTab::PointText(int index) const {
  if (index < 0 || index >= static_cast<int>(points_.size())) return {};
  const THistoryPoint& point = points_[static_cast<std::size_t>(index)];
  const QDateTime time = TimeOf(point.Time());
  return time.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(": ") +
         W(point.Value.value_or(std::string()));
}

bool THistoryTab::SaveChartsPng(const QString& fileName) {
  return pCharts && pCharts->grab().save(fileName, "PNG");
}

void THistoryTab::bSaveChartClick() {
  QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Uložiť graf ako PNG"),
                                              QDir::home().filePath(QStringLiteral("historia.png")),
                                              QStringLiteral("Obrázky PNG (*.png)"));
  if (file.isEmpty()) return;
  if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) file += QStringLiteral(".png");
  if (!SaveChartsPng(file))
    QMessageBox::warning(this, QStringLiteral("Orvena"),
                         QStringLiteral("Obrázok sa nepodarilo uložiť."));
}

}  // namespace orvena
