#include "app/activity_log.h"

#include <QLocale>
#include <QPainter>
#include <QRegularExpression>

namespace orvena {

namespace {

constexpr int kTextLeft = 21;
constexpr int kPictureLeft = 2;
constexpr int kPictureTop = 1;
constexpr int kPictureSize = 16;

const QIcon* PictureOf(const std::vector<QIcon>& pictures, int kind) {
  if (kind < 0 || static_cast<std::size_t>(kind) >= pictures.size()) return nullptr;
  return &pictures[static_cast<std::size_t>(kind)];
}

}  // namespace

QString LogEntryText(const QDateTime& when, const QString& text) {
  const QLocale locale = QLocale::system();
  // The long time format of Linux locales ends in the time zone, which the log has no use for.
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt\\b")));
  return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(when.time(), timeFormat) + QStringLiteral(" - ") + text;
}

TActivityLog::TActivityLog(const std::vector<QIcon>& pictures, QWidget* parent)
    : QComboBox(parent), pictures_(pictures) {
  setMaxVisibleItems(kVisibleItems);
  setItemDelegate(new TLogItemDelegate(pictures_, this));
  setIconSize(QSize(kPictureSize, kPictureSize));
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(1);
}

void TActivityLog::Append(const QString& entry, int kind) {
  // The icon serves the closed combobox's face; the open list draws through the delegate.
  const QIcon* picture = PictureOf(pictures_, kind);
  addItem(picture ? *picture : QIcon(), entry, kind);
  setCurrentIndex(count() - 1);
}

TLogItemDelegate::TLogItemDelegate(const std::vector<QIcon>& pictures, QObject* parent)
    : QStyledItemDelegate(parent), pictures_(pictures) {}

void TLogItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const QRect rect = option.rect;
  painter->save();
  painter->fillRect(rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(option.font);
  const QString text = index.data(Qt::DisplayRole).toString();
  const int textHeight = option.fontMetrics.height();
  const QRect textRect(rect.left() + kTextLeft, rect.top() + (rect.height() - textHeight) / 2,
                       rect.width() - kTextLeft, textHeight);
  painter->setClipRect(rect);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  if (const QIcon* picture = PictureOf(pictures_, index.data(TActivityLog::kKindRole).toInt()))
    picture->paint(painter, QRect(rect.left() + kPictureLeft, rect.top() + kPictureTop,
                                  kPictureSize, kPictureSize));
  painter->restore();
}

QSize TLogItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width(),
          std::max(TActivityLog::kItemHeight, option.fontMetrics.height() + 2)};
}

}  // namespace orvena
