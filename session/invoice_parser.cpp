#include "session/invoice_parser.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "common/page_scan.h"
#include "common/regex.h"

namespace orvena {
namespace {

const TRegex& RootNodePattern() {
  static const TRegex re("var system_rootnode='([^']+)';");
  return re;
}

// The entry pattern, its groups that no row reads left uncaptured:
//   \[(\d+),(\d+),'[^']*','(\d+)',([0-9\.]+),([0-9\.]+),(\d+),(\d+),(\d+),'([^']*)'\]
constexpr std::string_view kEntry =
    R"(\[\d+,\d+,'[^']*','(\d+)',([0-9\.]+),([0-9\.]+),(\d+),\d+,(\d+),'([^']*)'\])";

// Two entries at a time, which halves the calls into PCRE2 (a call costs about as much as
// storing an entry). The first is atomic, so it is the match a search for one entry finds.
// The run after it passes at most 16 bytes and no opening bracket, where the next entry
// would begin at the earliest: the second entry is therefore the one the next search for one
// would find, starting at the first one's closing bracket. Where there is none, the search
// goes on from there for one entry as before.
const TRegex& EntryPairPattern() {
  static const TRegex re("(?>" + std::string(kEntry) + ")(?:[^\\[]{0,16}+" + std::string(kEntry) +
                         ")?");
  return re;
}

// The texts of one entry that a row shows, as they stand in the page.
struct TEntryView {
  std::string_view VariableSymbol, Amount, AmountDue, Issued, DueDate, Currency;
};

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

// Calls `take` with every entry of the page, in page order; the error of the pattern when it
// failed to search the page (what was taken before stands), else empty.
template <typename TTake>
std::string ForEachEntry(std::string_view page, const TSearchLimits& limits, TTake take) {
  std::size_t position = 1;
  for (;;) {
    const auto m = EntryPairPattern().Search(page, position, limits);
    if (m.Failed()) return m.Error();
    if (!m) return {};
    take(TEntryView{m->Group(1), m->Group(2), m->Group(3), m->Group(4), m->Group(5), m->Group(6)});
    if (m->Matched(7))
      take(TEntryView{m->Group(7), m->Group(8), m->Group(9), m->Group(10), m->Group(11),
                      m->Group(12)});
    // Restart at the closing bracket: an entry begins with an opening one, so none is read
    // twice.
    position = m->LastPosition();
  }
}

// Calls `make` with the caption and the five sub-items of the entry's row. Every text is
// made on the stack, so the row is built where it is kept, copying each text once.
template <typename TMake>
decltype(auto) WithRowTexts(const TEntryView& entry, const TNumberFormat& format, TMake make) {
  const bool isSkk = entry.Currency == "SKK";
  char period[23];
  char issued[10];
  char due[10];
  const TAmountText amount(entry.Amount, isSkk, format);
  const TAmountText amountDue(entry.AmountDue, isSkk, format);
  const auto text = [](const char* out, std::size_t size, bool made) {
    return made ? std::string_view(out, size) : std::string_view();
  };
  return make(text(period, sizeof(period), PutPeriod(period, entry.Issued)),
              std::array<std::string_view, 5>{
                  amount.View(), amountDue.View(),
                  text(issued, sizeof(issued), PutDate(issued, entry.Issued)),
                  text(due, sizeof(due), PutDate(due, entry.DueDate)), entry.VariableSymbol});
}

}  // namespace

TRootNode FindRootNode(std::string_view page, const TSearchLimits& limits) {
  // Every match begins with the pattern's literal start: memmem finds its candidates at
  // memory speed, and the pattern is matched at each in turn, so the first match is the one
  // a search of the whole page finds.
  static constexpr std::string_view kStart = "var system_rootnode='";
  TRootNode result;
  for (std::size_t at = scan::Find(page, kStart); at != scan::npos;
       at = scan::Find(page, kStart, at + 1)) {
    const auto m = RootNodePattern().MatchAt(page, at + 1, limits);
    if (m.Failed()) {
      result.Error = m.Error();
      break;
    }
    if (m) {
      result.Id = std::string(m->Group(1));
      break;
    }
  }
  return result;
}

TInvoiceEntries ReadInvoiceEntries(std::string_view page, const TSearchLimits& limits) {
  TInvoiceEntries result;
  result.Entries.reserve(MostEntries(page));
  result.Error = ForEachEntry(page, limits, [&](const TEntryView& e) {
    result.Entries.emplace_back(e.VariableSymbol, e.Amount, e.AmountDue, e.Issued, e.DueDate,
                                e.Currency);
  });
  if (!result.Error.empty()) result.Entries.clear();
  return result;
}

TInvoiceRow InvoiceRow(const TInvoiceEntry& entry, const TNumberFormat& format) {
  return WithRowTexts({entry.VariableSymbol(), entry.Amount(), entry.AmountDue(), entry.Issued(),
                       entry.DueDate(), entry.Currency()},
                      format, [](std::string_view caption, const auto& subItems) {
                        return TInvoiceRow(caption, subItems);
                      });
}

std::vector<TInvoiceRow> ParseInvoiceEntries(std::string_view page, const TNumberFormat& format) {
  std::vector<TInvoiceRow> rows;
  rows.reserve(MostEntries(page));
  ForEachEntry(page, {}, [&](const TEntryView& e) {
    WithRowTexts(e, format, [&](std::string_view caption, const auto& subItems) {
      rows.emplace_back(caption, subItems);
    });
  });
  return rows;
}

}  // namespace orvena
