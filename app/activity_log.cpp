#include "app/activity_log.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

#include "session/session_host.h"
#include "ui/look.h"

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

QString WithoutTimeZone(QString format) {
  const auto inWord = [&format](qsizetype at) {
    return at >= 0 && at < format.size() && (format[at].isLetterOrNumber() || format[at] == u'_');
  };
  for (qsizetype at = 0; at < format.size(); ++at) {
    if (format[at] != u't' || inWord(at - 1) || inWord(at + 1)) continue;
    qsizetype from = at;
    while (from > 0 && format[from - 1].isSpace()) --from;
    format.remove(from, at + 1 - from);
    at = from - 1;
  }
  return format;
}

QString LogEntryText(const QDateTime& when, const QString& text) {
  const QLocale locale = QLocale::system();
  // The long time format of Linux locales ends in the time zone, which the log has no use for.
  const QString timeFormat = WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
  return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(when.time(), timeFormat) + QStringLiteral(" - ") + text;
}

TActivityLog::TActivityLog(const std::vector<QIcon>& pictures, QWidget* parent)
    : QComboBox(parent), pictures_(pictures) {
  setMaxVisibleItems(kVisibleItems);
  setItemDelegate(new TLogItemDelegate(pictures_, this));
  setIconSize(QSize(Scaled(kPictureSize, this), Scaled(kPictureSize, this)));
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(1);
  view()->installEventFilter(this);
  // The closed log shows the tooltip of the entry it shows.
  connect(this, &QComboBox::currentIndexChanged, this,
          [this](int index) { setToolTip(itemData(index, Qt::ToolTipRole).toString()); });
}

void TActivityLog::Append(const QString& entry, int kind) {
  // The icon serves the closed combobox's face; the open list draws through the delegate.
  const QIcon* picture = PictureOf(pictures_, kind);
  addItem(picture ? *picture : QIcon(), entry, kind);
  if (kind == lkError || kind == lkWarning) setItemData(count() - 1, entry, Qt::ToolTipRole);
  setCurrentIndex(count() - 1);
}

void TActivityLog::CopyEntry(int index) const {
  if (index < 0 || index >= count()) return;
  QGuiApplication::clipboard()->setText(itemText(index));
}

void TActivityLog::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopyEntry(currentIndex());
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

bool TActivityLog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view() && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    CopyEntry(view()->currentIndex().row());
    return true;
  }
  return QComboBox::eventFilter(watched, event);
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
  const int textLeft = Scaled(kTextLeft, option.widget);
  const int pictureSize = Scaled(kPictureSize, option.widget);
  const QRect textRect(rect.left() + textLeft, rect.top() + (rect.height() - textHeight) / 2,
                       rect.width() - textLeft, textHeight);
  painter->setClipRect(rect);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  if (const QIcon* picture = PictureOf(pictures_, index.data(TActivityLog::kKindRole).toInt()))
    picture->paint(
        painter, QRect(rect.left() + Scaled(kPictureLeft, option.widget),
                       rect.top() + Scaled(kPictureTop, option.widget), pictureSize, pictureSize));
  painter->restore();
}

bool TLogItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (option.fontMetrics.horizontalAdvance(text) >
        option.rect.width() - Scaled(kTextLeft, option.widget)) {
      QToolTip::showText(event->globalPos(), text, view);
      return true;
    }
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize TLogItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  return {
      QStyledItemDelegate::sizeHint(option, index).width(),
      std::max(Scaled(TActivityLog::kItemHeight, option.widget), option.fontMetrics.height() + 2)};
}

}  // namespace orvena
