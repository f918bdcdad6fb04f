#include "session/copy_text.h"

#include "common/text.h"

namespace orvena {

std::vector<TViewRow> ToViewRows(const TUsageTable& table) {
  std::vector<TViewRow> rows;
  rows.reserve(table.size());
  for (const auto& row : table) {
    TViewRow out{row.Caption, {}};
    if (row.Value) out.SubItems.push_back(*row.Value);
    rows.push_back(std::move(out));
  }
  return rows;
}

std::vector<TViewRow> ToViewRows(const std::vector<TInvoiceRow>& rows) {
  std::vector<TViewRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    const auto subItems = row.SubItems();
    out.push_back(
        {std::string(row.Caption()), std::vector<std::string>(subItems.begin(), subItems.end())});
  }
  return out;
}

std::string_view TabCaption(TStatementView view) {
  switch (view) {
    case TStatementView::Vypis:
      return "Minúty, SMS/MMS a Dáta"_w;
    case TStatementView::Rychly:
      return "Rýchly internet"_w;
    case TStatementView::Faktury:
      return "Faktúry"_w;
  }
  return {};
}

const std::array<std::string_view, 6>& InvoiceColumnCaptions() {
  static constexpr std::array<std::string_view, 6> captions = {
      "Fakturačné obdobie"_w, "Suma"_w,
      "Dlžná čiastka"_w,      "Dátum vystavenia"_w,
      "Dátum splatnosti"_w,   "Variabilný symbol"_w,
  };
  return captions;
}

std::string InvoiceCaptionLine() {
  std::string line;
  for (const std::string_view caption : InvoiceColumnCaptions()) {
    if (!line.empty()) line += '\t';
    line += caption;
  }
  return line;
}

std::string CopyText(TStatementView view, const std::vector<TViewRow>& rows,
                     std::string_view lineEnd) {
  std::string text;
  if (view == TStatementView::Faktury)
    text.append(InvoiceCaptionLine()).append(lineEnd).append(101, '-').append(lineEnd);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) text.append(lineEnd);
    text += rows[r].Caption;
    for (const auto& subItem : rows[r].SubItems) text.append("\t").append(subItem);
  }
  return text;
}

}  // namespace orvena
