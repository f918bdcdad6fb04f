// The drawing of an account item in the window's account combobox and the accounts
// dialog's list: the person picture at left + 2, top + 1 and the login name from left + 21,
// grey while the list is disabled.
#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace orvena {

class TAccountItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kItemHeight = 18;

  // listWidget: the control whose enabled state picks the colours and the picture's look.
  TAccountItemDelegate(QWidget* listWidget, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The text colour an item is drawn in.
  static QColor TextColour(const QPalette& palette, bool enabled, bool selected);

 private:
  QWidget* listWidget_;
  QIcon picture_;
};

}  // namespace orvena
