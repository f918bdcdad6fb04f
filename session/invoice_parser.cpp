#include "session/invoice_parser.h"

#include "common/regex.h"

namespace orvena {
namespace {

const TRegex& RootNodePattern() {
  static const TRegex re("var system_rootnode='([^']+)';");
  return re;
}

const TRegex& EntryPattern() {
  static const TRegex re(
      R"re(\[(\d+),(\d+),'[^']*','(\d+)',([0-9\.]+),([0-9\.]+),(\d+),(\d+),(\d+),'([^']*)'\])re");
  return re;
}

}  // namespace

std::optional<std::string> FindRootNode(std::string_view page) {
  if (const auto m = RootNodePattern().Search(page)) return std::string(m->Group(1));
  return std::nullopt;
}

std::vector<TInvoiceEntry> ReadInvoiceEntries(std::string_view page) {
  std::vector<TInvoiceEntry> entries;
  std::size_t position = 1;
  while (const auto m = EntryPattern().Search(page, position)) {
    // Restart at the closing bracket: an entry begins with an opening one, so none is read twice.
    position = m->LastPosition();
    if (m->GroupCount() < 9) continue;
    entries.push_back({std::string(m->Group(3)), std::string(m->Group(4)), std::string(m->Group(5)),
                       std::string(m->Group(6)), std::string(m->Group(8)),
                       std::string(m->Group(9))});
  }
  return entries;
}

TInvoiceRow InvoiceRow(const TInvoiceEntry& entry, const TNumberFormat& format) {
  return {FormatPeriod(entry.Issued),
          {FormatAmount(entry.Amount, entry.IsSkk(), format),
           FormatAmount(entry.AmountDue, entry.IsSkk(), format), FormatDate(entry.Issued),
           FormatDate(entry.DueDate), entry.VariableSymbol}};
}

std::vector<TInvoiceRow> ParseInvoiceEntries(std::string_view page, const TNumberFormat& format) {
  std::vector<TInvoiceRow> rows;
  for (const TInvoiceEntry& entry : ReadInvoiceEntries(page))
    rows.push_back(InvoiceRow(entry, format));
  return rows;
}

}  // namespace orvena
