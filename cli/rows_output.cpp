#include "cli/rows_output.h"

#include "common/text.h"

namespace orvena::cli {

nlohmann::json RowToJson(const TViewRow& row) {
  nlohmann::json values = nlohmann::json::array();
  for (const auto& subItem : row.SubItems) values.push_back(Cp1250ToUtf8(subItem));
  return {{"caption", Cp1250ToUtf8(row.Caption)}, {"values", std::move(values)}};
}

nlohmann::json RowsToJson(const std::vector<TViewRow>& rows) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& row : rows) out.push_back(RowToJson(row));
  return out;
}

nlohmann::json RowsToJson(const TUsageTable& table) {
  return RowsToJson(ToViewRows(table));
}

nlohmann::json TextToJson(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return Cp1250ToUtf8(*text);
}

void WriteCopyText(std::ostream& out, TStatementView view, const std::vector<TViewRow>& rows) {
  // Every row ends its line, even one whose caption and values are empty; a list without
  // rows adds nothing (the invoices' caption lines already end theirs).
  out << Cp1250ToUtf8(CopyText(view, rows, "\n"));
  if (!rows.empty()) out << '\n';
}

void WriteTsvBlock(std::ostream& out, std::string_view heading, TStatementView view,
                   const std::vector<TViewRow>& rows) {
  out << "# " << Cp1250ToUtf8(heading) << '\n';
  WriteCopyText(out, view, rows);
  out << '\n';
}

}  // namespace orvena::cli
