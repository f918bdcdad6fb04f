#include "ui/account_item_delegate.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "ui/look.h"
#include "ui/pictures.h"

namespace orvena {

TAccountItemDelegate::TAccountItemDelegate(QWidget* listWidget, QObject* parent)
    : QStyledItemDelegate(parent), listWidget_(listWidget), picture_(ImageListIcon(piAccount)) {}

QColor TAccountItemDelegate::TextColour(const QPalette& palette, bool enabled, bool selected) {
  if (selected) return palette.color(QPalette::Active, QPalette::HighlightedText);
  return enabled ? palette.color(QPalette::Active, QPalette::WindowText)
                 : palette.color(QPalette::Disabled, QPalette::WindowText);
}

void TAccountItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const bool enabled = listWidget_ ? listWidget_->isEnabled() : true;
  const bool selected = option.state & QStyle::State_Selected;
  const QRect rect = option.rect;
  painter->save();
  painter->fillRect(rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
  painter->setPen(TextColour(option.palette, enabled, selected));
  painter->setFont(option.font);
  const int textHeight = option.fontMetrics.height();
  const int textLeft = Scaled(21, option.widget);
  const int picture = Scaled(16, option.widget);
  painter->setClipRect(rect);
  painter->drawText(QRect(rect.left() + textLeft, rect.top() + (rect.height() - textHeight) / 2,
                          rect.width() - textLeft, textHeight),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  picture_.paint(painter,
                 QRect(rect.left() + Scaled(2, option.widget),
                       rect.top() + Scaled(1, option.widget), picture, picture),
                 Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
  painter->restore();
}

QSize TAccountItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width() + Scaled(21, option.widget),
          std::max(Scaled(kItemHeight, option.widget), option.fontMetrics.height() + 2)};
}

}  // namespace orvena
