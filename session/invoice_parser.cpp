#include "session/invoice_parser.h"

#include <algorithm>
#include <utility>

#include "common/page_scan.h"
#include "common/regex.h"

namespace orvena {
namespace {

const TRegex& RootNodePattern() {
  static const TRegex re("var system_rootnode='([^']+)';");
  return re;
}

// The entry pattern
//   \[(\d+),(\d+),'[^']*','(\d+)',([0-9\.]+),([0-9\.]+),(\d+),(\d+),(\d+),'([^']*)'\]
// matched by hand: it runs once per entry, where the library's set-up per search costs more
// than the entry. No quantifier of it can give back a character that lets the next part
// match (a digit is no comma, a quote ends [^']*), so one pass from an opening bracket
// decides.
class TEntryReader {
 public:
  TEntryReader(std::string_view page, std::size_t at) : page_(page), pos_(at) {}

  bool Literal(char c) {
    if (pos_ >= page_.size() || page_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // One or more characters that `accept` takes.
  template <typename TAccept>
  bool Run(std::string_view& out, TAccept accept) {
    const std::size_t end = scan::SpanWhile(page_, pos_, accept);
    if (end == pos_) return false;
    out = page_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }
  bool Number(std::string_view& out) {
    return Run(out, [](char c) { return scan::IsDigit(c); });
  }
  bool Decimal(std::string_view& out) {
    return Run(out, [](char c) { return scan::IsDigit(c) || c == '.'; });
  }
  // '[^']*'
  bool Quoted(std::string_view& out) {
    if (!Literal('\'')) return false;
    const std::size_t end = scan::FindChar(page_, '\'', pos_);
    if (end == scan::npos) return false;
    out = page_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }
  std::size_t Position() const { return pos_; }

 private:
  std::string_view page_;
  std::size_t pos_;
};

// The texts of one entry that a row shows, as they stand in the page.
struct TEntryView {
  std::string_view VariableSymbol, Amount, AmountDue, Issued, DueDate, Currency;
};

// The entry whose opening bracket is at `at`, and the position of its closing one.
std::optional<std::pair<TEntryView, std::size_t>> EntryAt(std::string_view page, std::size_t at) {
  TEntryReader r(page, at);
  TEntryView e;
  std::string_view id, account, title, period;
  if (!(r.Literal('[') && r.Number(id) && r.Literal(',') && r.Number(account) && r.Literal(',') &&
        r.Quoted(title) && r.Literal(',') && r.Literal('\'') && r.Number(e.VariableSymbol) &&
        r.Literal('\'') && r.Literal(',') && r.Decimal(e.Amount) && r.Literal(',') &&
        r.Decimal(e.AmountDue) && r.Literal(',') && r.Number(e.Issued) && r.Literal(',') &&
        r.Number(period) && r.Literal(',') && r.Number(e.DueDate) && r.Literal(',') &&
        r.Quoted(e.Currency) && r.Literal(']')))
    return std::nullopt;
  return std::pair{e, r.Position() - 1};
}

// No more entries than opening brackets, nor than the page holds at 25 bytes, the shortest
// entry. Reserving that much only claims address space: the memory a vector does not fill is
// never touched, while growing it would copy every entry read so far, again and again.
std::size_t MostEntries(std::string_view page) {
  std::size_t brackets = 0;
  for (std::size_t at = scan::FindChar(page, '['); at != scan::npos;
       at = scan::FindChar(page, '[', at + 1))
    ++brackets;
  return std::min(brackets, page.size() / 25);
}

// Calls `take` with every entry of the page, in page order.
template <typename TTake>
void ForEachEntry(std::string_view page, TTake take) {
  for (std::size_t at = scan::FindChar(page, '['); at != scan::npos;) {
    if (const auto entry = EntryAt(page, at)) {
      take(entry->first);
      // Restart at the closing bracket: an entry begins with an opening one, so none is read
      // twice.
      at = scan::FindChar(page, '[', entry->second);
    } else {
      at = scan::FindChar(page, '[', at + 1);
    }
  }
}

TInvoiceRow RowOf(const TEntryView& entry, const TNumberFormat& format) {
  const bool isSkk = entry.Currency == "SKK";
  TInvoiceRow row;
  row.Caption = FormatPeriod(entry.Issued);
  row.SubItems.reserve(5);
  row.SubItems.push_back(FormatAmount(entry.Amount, isSkk, format));
  row.SubItems.push_back(FormatAmount(entry.AmountDue, isSkk, format));
  row.SubItems.push_back(FormatDate(entry.Issued));
  row.SubItems.push_back(FormatDate(entry.DueDate));
  row.SubItems.emplace_back(entry.VariableSymbol);
  return row;
}

}  // namespace

TRootNode FindRootNode(std::string_view page, const TSearchLimits& limits) {
  TRootNode result;
  const auto m = RootNodePattern().Search(page, 1, limits);
  if (m.Failed())
    result.Error = m.Error();
  else if (m)
    result.Id = std::string(m->Group(1));
  return result;
}

std::vector<TInvoiceEntry> ReadInvoiceEntries(std::string_view page) {
  std::vector<TInvoiceEntry> entries;
  entries.reserve(MostEntries(page));
  ForEachEntry(page, [&](const TEntryView& e) {
    entries.push_back({std::string(e.VariableSymbol), std::string(e.Amount),
                       std::string(e.AmountDue), std::string(e.Issued), std::string(e.DueDate),
                       std::string(e.Currency)});
  });
  return entries;
}

TInvoiceRow InvoiceRow(const TInvoiceEntry& entry, const TNumberFormat& format) {
  return RowOf({entry.VariableSymbol, entry.Amount, entry.AmountDue, entry.Issued, entry.DueDate,
                entry.Currency},
               format);
}

std::vector<TInvoiceRow> ParseInvoiceEntries(std::string_view page, const TNumberFormat& format) {
  std::vector<TInvoiceRow> rows;
  rows.reserve(MostEntries(page));
  ForEachEntry(page, [&](const TEntryView& e) { rows.push_back(RowOf(e, format)); });
  return rows;
}

}  // namespace orvena
