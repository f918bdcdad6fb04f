// The three statement lists of the main window: their columns, how rows and cells are
// coloured and emphasised, and the tab-separated text that "Kopírovať všetko" copies.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <vector>

#include "session/session_host.h"

namespace orvena {

// Colours of the lists (RGB).
inline constexpr QRgb kTextColour = 0x333333;
inline constexpr QRgb kEvenRowColour = 0xF8F8F8;
inline constexpr QRgb kOddRowColour = 0xFFFFFF;
inline constexpr QRgb kHeadingRowColour = 0xF0F0F0;
inline constexpr QRgb kAmountColour = 0x000000;
inline constexpr QRgb kAmountDueColour = 0xFF0000;

struct TCellStyle {
  bool Bold = false;
  QColor Text;
  QColor Background;
  bool operator==(const TCellStyle&) const = default;
};

// The usage and fast-internet lists: every cell of a row has the row's style; a caption
// that ends in a blank makes a bold heading row.
TCellStyle UsageCellStyle(int row, const QString& caption);

// The invoice list: the amount column always on the even-row colour in black; an amount due
// that differs from the formatted zero amount in red.
TCellStyle InvoiceCellStyle(int row, int column, const QString& amountDue,
                            const QString& zeroAmount);

// A statement list in report style with the look of the window's lists.
class TStatementList : public QTreeWidget {
  Q_OBJECT
 public:
  struct TColumn {
    QString Caption;
    int Width;
    Qt::Alignment Alignment;
  };

  // zeroAmount: the zero amount as the invoice formatting writes it (invoice list only).
  TStatementList(TStatementView view, const std::vector<TColumn>& columns, bool showHeader,
                 QString zeroAmount = {}, QWidget* parent = nullptr);

  TStatementView View() const { return view_; }

  // Appends a row: the caption and its sub-item texts (fewer than the columns is allowed).
  // A column widens to the row's text.
  void AppendRow(const QString& caption, const QStringList& subItems);
  // Removes every row; the columns go back to their designed or their header's width.
  void Clear();

  // The designed widths are minimums: each column is as wide as its header and its widest
  // cell, and the last one fills the rest. The list asks for the room of all its columns,
  // up to `limit` pixels.
  void FitColumns();
  void SetWidthLimit(int limit);
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

  // The text that "Kopírovať všetko" puts on the clipboard; empty when there is nothing.
  QString CopyText() const;

  // The style this list paints the cell with (what its drawing applies).
  TCellStyle CellStyle(int row, int column) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  int CellWidth(const QModelIndex& index) const;
  void Widen(int column, int width);

  TStatementView view_;
  std::vector<TColumn> columns_;
  QString zeroAmount_;
  std::vector<int> widths_;  // what each column needs, whatever the last one is stretched to
  int widthLimit_ = QWIDGETSIZE_MAX;
};

// Applies the list's cell style to what the item view paints.
class TStatementDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TStatementDelegate(TStatementList& list);

  // Exposes the option the list paints and measures a cell with.
  void StyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    initStyleOption(option, index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  TStatementList& list_;
};

}  // namespace orvena
