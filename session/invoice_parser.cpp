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

std::vector<TInvoiceRow> ParseInvoiceEntries(std::string_view page, const TNumberFormat& format) {
  std::vector<TInvoiceRow> rows;
  std::size_t position = 1;
  while (const auto m = EntryPattern().Search(page, position)) {
    // Restart at the closing bracket: an entry begins with an opening one, so none is read twice.
    position = m->LastPosition();
    if (m->GroupCount() < 9) continue;
    const bool isSkk = m->Group(9) == "SKK";
    rows.push_back(
        {FormatPeriod(m->Group(6)),
         {FormatAmount(m->Group(4), isSkk, format), FormatAmount(m->Group(5), isSkk, format),
          FormatDate(m->Group(6)), FormatDate(m->Group(8)), std::string(m->Group(3))}});
  }
  return rows;
}

}  // namespace orvena
