// Finds the texts of a window that do not have room to be shown whole: every visible label,
// button, check box, group-box title, tab, column header, list cell, combobox face and
// read-only edit, measured with the widget's own font metrics against the room its style
// gives the text, clipped by the widget's ancestors. A combobox face whose tooltip is its
// whole text is exempt.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeView>
#include <QWidget>
#include <string>
#include <vector>

namespace orvena::test {

namespace text_fit_detail {

// The protected option builders, reached through member pointers of derived classes (a
// legal way to call them on objects of the base type).
struct DelegateAccess : QStyledItemDelegate {
  using QStyledItemDelegate::initStyleOption;
};
struct ComboAccess : QComboBox {
  using QComboBox::initStyleOption;
};
struct LineEditAccess : QLineEdit {
  using QLineEdit::initStyleOption;
};

// "frMain/Panel1/bKonta": the path of object names (class names where a name is missing).
inline QString PathOf(const QWidget* widget, const QWidget* top) {
  QStringList parts;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    parts.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                            : w->objectName());
    if (w == top) break;
  }
  return parts.join(QLatin1Char('/'));
}

// The part of `rect` (in the widget's coordinates) that its ancestors up to the window
// leave visible.
inline QRect Visible(const QWidget* widget, QRect rect) {
  QPoint offset;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    rect &= QRect(-offset, w->size());
    if (w->isWindow()) break;
    offset += w->pos();
  }
  return rect;
}

// The text as shown: "&&" is one ampersand, a single "&" marks a mnemonic and takes no room.
inline QString Shown(QString text, bool mnemonics) {
  if (!mnemonics) return text;
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

class Checker {
 public:
  explicit Checker(QWidget& top, QString where) : top_(top), where_(std::move(where)) {}

  std::vector<std::string> Run() {
    Visit(&top_);
    for (QWidget* w : top_.findChildren<QWidget*>())
      if (w->window() == &top_ && w->isVisibleTo(&top_)) Visit(w);
    return failures_;
  }

 private:
  void Fail(const QWidget* w, const QString& text, QSize needed, QRect room) {
    failures_.push_back(
        (where_ + QStringLiteral(": ") + PathOf(w, &top_) +
         QStringLiteral(" \"%1\" needs %2, has %3 x %4")
             .arg(text)
             .arg(QStringLiteral("%1 x %2").arg(needed.width()).arg(needed.height()))
             .arg(room.width())
             .arg(room.height()))
            .toStdString());
  }

  // The text needs `size` inside `room` (widget coordinates, before clipping).
  void Need(const QWidget* w, const QString& text, QSize size, QRect room) {
    const QRect visible = Visible(w, room);
    if (size.width() > visible.width() || size.height() > visible.height())
      Fail(w, text, size, visible);
  }

  static QSize LineSize(const QFontMetrics& fm, const QString& text) {
    return {fm.horizontalAdvance(text), fm.height()};
  }

  void Visit(QWidget* w) {
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty() || label->pixmap().isNull() == false) return;
      const QString text = Shown(label->text(), label->buddy() != nullptr);
      QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                  -label->margin(), -label->margin());
      const QFontMetrics fm = label->fontMetrics();
      // Measured from the top left: centring in a huge rectangle would round the height up.
      const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs |
                        (label->wordWrap() ? Qt::TextWordWrap : 0);
      const QRect bounds = fm.boundingRect(
          QRect(0, 0, label->wordWrap() ? room.width() : 100000, 100000), flags, text);
      Need(w, text, bounds.size(), room);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      if (button->text().isEmpty()) return;
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      if (button->isDefault() || button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
      const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      const QString text = Shown(button->text(), true);
      QSize size = LineSize(button->fontMetrics(), text);
      // The style's own margin around the caption, as the button's size hint leaves it, so
      // that the caption does not touch the button's edges.
      size.rwidth() += style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
      if (!button->icon().isNull()) size.rwidth() += button->iconSize().width() + 4;
      Need(w, text, size, room);
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      auto* box = static_cast<QAbstractButton*>(w);
      if (box->text().isEmpty()) return;
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
      const QRect room = style->subElementRect(
          check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, box);
      const QString text = Shown(box->text(), true);
      Need(w, text, LineSize(box->fontMetrics(), text), room);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      if (group->title().isEmpty()) return;
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      option.lineWidth = 1;
      const QRect label =
          style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
      const QString text = Shown(group->title(), true);
      const QSize size = LineSize(group->fontMetrics(), text);
      Need(w, text, size,
           QRect(label.topLeft(), QSize(group->width() - label.left(), label.height())));
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      const QFontMetrics fm = tabs->fontMetrics();
      const int space = style->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
      for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        const QString text = Shown(tabs->tabText(i), true);
        QSize size = LineSize(fm, text);
        size.rwidth() += space;
        if (!tabs->tabIcon(i).isNull()) size.rwidth() += tabs->iconSize().width() + 4;
        Need(w, text, size, tabs->tabRect(i) & tabs->rect());
      }
    } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
      QAbstractItemModel* model = header->model();
      if (!model) return;
      const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
      const QRect viewport = header->viewport()->geometry();
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const QString text = model->headerData(i, header->orientation()).toString();
        if (text.isEmpty()) continue;
        QSize size = LineSize(header->fontMetrics(), text);
        size.rwidth() += 2 * margin;
        QRect room(viewport.left() + header->sectionViewportPosition(i), viewport.top(),
                   header->sectionSize(i), viewport.height());
        Need(w, text, size, room & viewport);
      }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      VisitItems(view);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // A face whose tooltip holds its whole text (a failure in the log) may cut it.
      if (combo->currentText().isEmpty() || combo->toolTip() == combo->currentText()) return;
      QStyleOptionComboBox option;
      (combo->*&ComboAccess::initStyleOption)(&option);
      const QRect room =
          style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
      QSize size = LineSize(combo->fontMetrics(), option.currentText);
      if (!option.currentIcon.isNull()) size.rwidth() += option.iconSize.width() + 4;
      Need(w, option.currentText, size, room);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // Editable fields scroll as the user types; a read-only one shows its text as a label.
      if (!edit->isReadOnly() || edit->text().isEmpty()) return;
      QStyleOptionFrame option;
      (edit->*&LineEditAccess::initStyleOption)(&option);
      QRect room = style->subElementRect(QStyle::SE_LineEditContents, &option, edit);
      const QMargins margins = edit->textMargins();
      room = room.marginsRemoved(margins).adjusted(2, 0, -2, 0);  // QLineEdit's own margin
      Need(w, edit->text(), LineSize(edit->fontMetrics(), edit->text()), room);
    }
  }

  void VisitItems(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    QAbstractItemDelegate* delegate = view->itemDelegate();
    auto* styled = qobject_cast<QStyledItemDelegate*>(delegate);
    if (!model || !styled) return;
    auto* tree = qobject_cast<QTreeView*>(view);
    for (int row = 0; row < model->rowCount(); ++row) {
      for (int column = 0; column < model->columnCount(); ++column) {
        if (tree && tree->isColumnHidden(column)) continue;
        const QModelIndex index = model->index(row, column);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
        option.rect = view->visualRect(index);
        (styled->*&DelegateAccess::initStyleOption)(&option, index);
        if (option.text.isEmpty()) continue;
        const QRect room =
            view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
        const QSize size = LineSize(QFontMetrics(option.font), option.text);
        // Across, the cell is cut by the viewport and the view's ancestors; rows below the
        // viewport are scrolled to, so only the row's own height counts downwards.
        const int across =
            Visible(view->viewport(), QRect(room.left(), 0, room.width(), 1)).width();
        if (size.width() > across || size.height() > room.height())
          Fail(view, QStringLiteral("[%1,%2] ").arg(row).arg(column) + option.text, size,
               QRect(0, 0, across, room.height()));
      }
    }
  }

  QWidget& top_;
  QString where_;
  std::vector<std::string> failures_;
};

}  // namespace text_fit_detail

// One line per text that does not fit: "<where>: <widget path> "<text>" needs N px, has W x H".
inline std::vector<std::string> ClippedTexts(QWidget& window, const QString& where) {
  return text_fit_detail::Checker(window, where).Run();
}

}  // namespace orvena::test
