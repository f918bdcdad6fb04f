#include "ui/account_item_delegate.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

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
  painter->setClipRect(rect);
  painter->drawText(QRect(rect.left() + 21, rect.top() + (rect.height() - textHeight) / 2,
                          rect.width() - 21, textHeight),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  picture_.paint(painter, QRect(rect.left() + 2, rect.top() + 1, 16, 16), Qt::AlignCenter,
                 enabled ? QIcon::Normal : QIcon::Disabled);
  painter->restore();
}

QSize TAccountItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width() + 21,
          std::max(kItemHeight, option.fontMetrics.height() + 2)};
}

}  // namespace orvena
