#include "app/statement_views.h"

#include <QEvent>
#include <QHeaderView>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>

#include "common/text.h"
#include "session/copy_text.h"

namespace orvena {

namespace {

constexpr int kSubItemCountRole = Qt::UserRole + 1;
constexpr int kAmountColumn = 1;
constexpr int kAmountDueColumn = 2;
constexpr int kCellSpare = 8;

TCellStyle RowStyle(int row) {
  return {false, QColor::fromRgb(kTextColour),
          QColor::fromRgb(row % 2 == 0 ? kEvenRowColour : kOddRowColour)};
}

}  // namespace

TCellStyle UsageCellStyle(int row, const QString& caption) {
  TCellStyle style = RowStyle(row);
  if (!caption.isEmpty() && caption.back() == QLatin1Char(' ')) {
    style.Background = QColor::fromRgb(kHeadingRowColour);
    style.Bold = true;
  }
  return style;
}

TCellStyle InvoiceCellStyle(int row, int column, const QString& amountDue,
                            const QString& zeroAmount) {
  TCellStyle style = RowStyle(row);
  if (column == kAmountColumn) {
    style.Background = QColor::fromRgb(kEvenRowColour);
    style.Text = QColor::fromRgb(kAmountColour);
  } else if (column == kAmountDueColumn && amountDue != zeroAmount) {
    style.Text = QColor::fromRgb(kAmountDueColour);
  }
  return style;
}

TStatementList::TStatementList(TStatementView view, const std::vector<TColumn>& columns,
                               bool showHeader, QString zeroAmount, QWidget* parent)
    : QTreeWidget(parent), view_(view), columns_(columns), zeroAmount_(std::move(zeroAmount)) {
  setColumnCount(static_cast<int>(columns_.size()));
  QStringList captions;
  for (const auto& column : columns_) captions << column.Caption;
  setHeaderLabels(captions);
  for (int i = 0; i < columnCount(); ++i)
    headerItem()->setTextAlignment(
        i, columns_[static_cast<std::size_t>(i)].Alignment | Qt::AlignVCenter);
  setHeaderHidden(!showHeader);
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  // The last column takes what the window gives beyond the columns' own widths.
  header()->setStretchLastSection(true);
  header()->setSectionResizeMode(QHeaderView::Fixed);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  QPalette white = palette();
  white.setColor(QPalette::Base, Qt::white);
  setPalette(white);
  setItemDelegate(new TStatementDelegate(*this));
  FitColumns();
}

void TStatementList::AppendRow(const QString& caption, const QStringList& subItems) {
  auto* item = new QTreeWidgetItem(this);
  item->setText(0, caption);
  item->setData(0, kSubItemCountRole, static_cast<int>(subItems.size()));
  for (int i = 0; i < subItems.size(); ++i) item->setText(i + 1, subItems[i]);
  for (int i = 0; i < columnCount(); ++i)
    item->setTextAlignment(i, columns_[static_cast<std::size_t>(i)].Alignment | Qt::AlignVCenter);
  const int row = indexOfTopLevelItem(item);
  for (int i = 0; i < columnCount(); ++i) Widen(i, CellWidth(model()->index(row, i)));
}

void TStatementList::Clear() {
  clear();
  FitColumns();
}

// The cell's text with a few pixels to spare, so that neighbouring cells do not run together.
int TStatementList::CellWidth(const QModelIndex& index) const {
  if (index.data(Qt::DisplayRole).toString().isEmpty()) return 0;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  return itemDelegateForIndex(index)->sizeHint(option, index).width() + kCellSpare;
}

void TStatementList::Widen(int column, int width) {
  int& fitted = widths_[static_cast<std::size_t>(column)];
  if (width <= fitted) return;
  fitted = width;
  setColumnWidth(column, width);
  updateGeometry();
}

void TStatementList::FitColumns() {
  widths_.assign(columns_.size(), 0);
  for (int i = 0; i < columnCount(); ++i) {
    int width = columns_[static_cast<std::size_t>(i)].Width;
    if (!isHeaderHidden()) width = std::max(width, header()->sectionSizeHint(i) + kCellSpare);
    for (int row = 0; row < topLevelItemCount(); ++row)
      width = std::max(width, CellWidth(model()->index(row, i)));
    widths_[static_cast<std::size_t>(i)] = width;
    setColumnWidth(i, width);
  }
  updateGeometry();
}

void TStatementList::SetWidthLimit(int limit) {
  if (limit == widthLimit_) return;
  widthLimit_ = limit;
  updateGeometry();
}

// Room for the columns and a vertical scroll bar, so that the columns stay whole whether or
// not the rows fill the list.
QSize TStatementList::minimumSizeHint() const {
  int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  for (const int column : widths_) width += column;
  return {std::min(width, widthLimit_), QTreeWidget::minimumSizeHint().height()};
}

QSize TStatementList::sizeHint() const {
  return {minimumSizeHint().width(), QTreeWidget::sizeHint().height()};
}

void TStatementList::changeEvent(QEvent* event) {
  QTreeWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitColumns();
}

QString TStatementList::CopyText() const {
  // The same text orvena-cli writes, built from the Windows-1250 the rows came from.
  std::vector<TViewRow> rows;
  for (int row = 0; row < topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = topLevelItem(row);
    TViewRow viewRow{Utf8ToCp1250(item->text(0).toStdString()), {}};
    const int subItems = item->data(0, kSubItemCountRole).toInt();
    for (int i = 1; i <= subItems; ++i)
      viewRow.SubItems.push_back(Utf8ToCp1250(item->text(i).toStdString()));
    rows.push_back(std::move(viewRow));
  }
  return QString::fromStdString(Cp1250ToUtf8(orvena::CopyText(view_, rows)));
}

TCellStyle TStatementList::CellStyle(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return {};
  if (view_ == TStatementView::Faktury)
    return InvoiceCellStyle(row, column, item->text(kAmountDueColumn), zeroAmount_);
  return UsageCellStyle(row, item->text(0));
}

TStatementDelegate::TStatementDelegate(TStatementList& list)
    : QStyledItemDelegate(&list), list_(list) {}

void TStatementDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const TCellStyle style = list_.CellStyle(index.row(), index.column());
  option->font.setBold(style.Bold);
  option->fontMetrics = QFontMetrics(option->font);
  option->palette.setColor(QPalette::Text, style.Text);
  option->backgroundBrush = style.Background;
}

}  // namespace orvena
