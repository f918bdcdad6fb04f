#include "app/history_tab.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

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

// A table in place of a chart: read-only rows, numbers to the right.
QTreeWidget* NewTable(QWidget* parent, const QString& name, const QStringList& columns) {
  auto* table = new QTreeWidget(parent);
  table->setObjectName(name);
  table->setRootIsDecorated(false);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setHeaderLabels(columns);
  table->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  for (int column = 1; column < columns.size(); ++column)
    table->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  return table;
}

QTreeWidgetItem* NewRow(const QStringList& texts) {
  auto* row = new QTreeWidgetItem(texts);
  for (int column = 1; column < texts.size(); ++column)
    row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  return row;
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

THistoryTab::~THistoryTab() {
  // The chart views call back into the charts while they go: they go first.
  delete pCharts;
}

void THistoryTab::Read(const TDownloadedStatements& statements) {
  recorder_.Start(statements);
}

void THistoryTab::Downloaded(const TDownloadedStatements& statements) {
  opened_ = true;
  for (const std::string& entry : recorder_.Finish(statements))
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
  lForecast = new QLabel(pCharts);
  lForecast->setObjectName(QStringLiteral("lForecast"));
  column->addLayout(top);

  QString error;
  charts_.reset(NewHistoryCharts(pCharts, &error));
  if (charts_) {
    cvUsage = charts_->UsageView();
    cvInvoices = charts_->InvoicesView();
  } else {
    std::string reason{"Grafy histórie sa nedajú zobraziť: "_w};
    reason += A(error);
    window_.LogMessage(reason, -1, lkWarning);
    lNoCharts = new QLabel(
        QStringLiteral("Grafy nie sú k dispozícii (chýba modul grafov), údaje sú v tabuľkách."),
        this);
    lNoCharts->setObjectName(QStringLiteral("lNoCharts"));
    lNoCharts->setWordWrap(true);
    column->addWidget(lNoCharts);
    bSaveChart->hide();  // a picture of tables is no chart
    cvUsage = lvHistory = NewTable(pCharts, QStringLiteral("lvHistory"),
                                   {QStringLiteral("Dátum"), QStringLiteral("Zostatok")});
    cvInvoices = lvHistoryInvoices = NewTable(
        pCharts, QStringLiteral("lvHistoryInvoices"),
        {QStringLiteral("Obdobie"), QStringLiteral("Zaplatené"), QStringLiteral("Nezaplatené")});
  }
  left->addWidget(cvUsage, 1);
  left->addWidget(lForecast);
  charts->addLayout(left, 3);
  charts->addWidget(cvInvoices, 2);
  column->addWidget(pCharts, 1);

  if (charts_) {
    charts_->UsageHovered = [this](int index) {
      hoverText_ = PointText(index);
      ShowHoverText(cvUsage);
    };
    charts_->InvoiceHovered = [this](int index) {
      hoverText_.clear();
      const QList<double> paid = charts_->PaidAmounts();
      const QList<double> unpaid = charts_->UnpaidAmounts();
      if (index >= 0 && index < periods_.size() && index < paid.size() && index < unpaid.size()) {
        hoverText_ = periods_[index] + QStringLiteral(": ") + Euro(paid[index] + unpaid[index]);
        if (unpaid[index] > 0) hoverText_ += QStringLiteral(", nezaplatené ") + Euro(unpaid[index]);
      }
      ShowHoverText(cvInvoices);
    };
    // The scene answers the tooltip event of a resting pointer itself, with nothing: it would
    // take the point's text away again.
    cvUsage->viewport()->installEventFilter(this);
    cvInvoices->viewport()->installEventFilter(this);
  }

  connect(cbHistoryContract, &QComboBox::currentIndexChanged, this, [this] {
    FillRows();
    ShowRow();
  });
  connect(cbHistoryRow, &QComboBox::currentIndexChanged, this, [this] { ShowRow(); });
  connect(bSaveChart, &QPushButton::clicked, this, &THistoryTab::bSaveChartClick);
}

bool THistoryTab::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip && charts_ &&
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
  if (!store || !pCharts) return;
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
  if (charts_) {
    charts_->ShowUsage(points, W(unit));
  } else {
    lvHistory->clear();
    for (const THistoryPoint& point : points_)
      lvHistory->addTopLevelItem(
          NewRow({TimeOf(point.Time()).toString(QStringLiteral("dd.MM.yyyy")),
                  W(point.Value.value_or(std::string()))}));
  }

  lForecast->setText(row.Points.empty() ? QString() : W(ForecastText(RowForecast(*store, row))));
}

void THistoryTab::ShowInvoices() {
  THistoryStore* store = recorder_.Reader();
  if (!store || !pCharts) return;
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
  QList<double> paid;
  QList<double> unpaid;
  for (const THistoryInvoice& invoice : invoices) {
    const double due = std::clamp(invoice.EuroDue.value_or(0), 0.0, *invoice.Euro);
    periods_ << PeriodCaption(invoice.PeriodLast);
    paid.append(*invoice.Euro - due);
    unpaid.append(due);
  }
  if (charts_) {
    charts_->ShowInvoices(periods_, paid, unpaid);
    window_.FitPageHeight();  // more periods, or a larger font, may need a taller chart
    return;
  }
  lvHistoryInvoices->clear();
  for (int i = 0; i < periods_.size(); ++i)
    lvHistoryInvoices->addTopLevelItem(NewRow({periods_[i], Euro(paid[i]), Euro(unpaid[i])}));
}

QString THistoryTab::PointText(int index) const {
  if (index < 0 || index >= static_cast<int>(points_.size())) return {};
  const THistoryPoint& point = points_[static_cast<std::size_t>(index)];
  const QDateTime time = TimeOf(point.Time());
  return time.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(": ") +
         W(point.Value.value_or(std::string()));
}

bool THistoryTab::SaveChartsPng(const QString& fileName) {
  return charts_ && pCharts->grab().save(fileName, "PNG");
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
