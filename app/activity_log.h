// The activity log cbLog: a combobox whose entries carry a time stamp, a message and the
// picture of their kind. Entries are only appended; the newest one is selected.
#pragma once

#include <QComboBox>
#include <QDateTime>
#include <QIcon>
#include <QStyledItemDelegate>
#include <vector>

namespace orvena {

// The time format without its time zone: each "t" that stands as a word of its own, with
// the blanks before it. Written out by hand: a pattern for it cost a regular expression
// library's pages and a compilation per log entry.
QString WithoutTimeZone(QString format);

// "<short date> <long time> - <text>" in the system's formats.
QString LogEntryText(const QDateTime& when, const QString& text);

class TActivityLog : public QComboBox {
  Q_OBJECT
 public:
  static constexpr int kItemHeight = 18;
  static constexpr int kVisibleItems = 15;
  static constexpr int kKindRole = Qt::UserRole;  // the entry's kind (its picture)

  // pictures: the image list; an entry of kind k shows picture k.
  TActivityLog(const std::vector<QIcon>& pictures, QWidget* parent = nullptr);

  // An error or warning entry also carries its whole text as its tooltip: the detail of a
  // failure can be longer than the log is wide.
  void Append(const QString& entry, int kind);
  int Kind(int index) const { return itemData(index, kKindRole).toInt(); }

  // Puts the entry's text on the clipboard (Ctrl+C on the log or on its open list).
  void CopyEntry(int index) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const std::vector<QIcon>& pictures_;
};

// cbLogDrawItem: the picture at left + 2, top + 1 and the text from left + 21, centred in
// the 18-pixel row, in the colours prepared for the item.
class TLogItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TLogItemDelegate(const std::vector<QIcon>& pictures, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The whole text as a tooltip where the row cuts it, besides the tooltips of failures.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  const std::vector<QIcon>& pictures_;
};

}  // namespace orvena
