#include "session/usage_parser.h"

#include "common/page_scan.h"
#include "common/regex.h"
#include "common/text.h"

namespace orvena {
namespace {

// The two fixed captions of every usage table, in row order.
constexpr std::string_view kPhoneCaption = "Stav spotreby pre telefónne číslo"_w;
constexpr std::string_view kDateCaption = "Stav spotreby ku"_w;

bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The phone and date patterns are searched once per page and are linear: each caption holds
// a ">", so the tag scans after two captions never overlap.
const TRegex& PhonePattern() {
  static const TRegex re(EscapeParens(kPhoneCaption) + "</td><[^>]+>(\\d+)");
  return re;
}

const TRegex& DatePattern() {
  static const TRegex re(EscapeParens(kDateCaption) + "</td><[^>]+>([^<]+)");
  return re;
}

// The contract selector's patterns. As the rules write them, [^"]+CONTRACT[^"]+ tries every
// split of a value around a "CONTRACT" in it, again for every later failure: seconds on one
// crafted tag. The value is the whole text between the quotes ([^"] cannot pass one), and every
// split that matches ends at the same quote with the same group, so the value is matched once
// and not entered again (an atomic group, and a possessive run after "CONTRACT"). The texts
// accepted and the groups taken are the rules' own.
const TRegex& OptionPattern() {
  static const TRegex re(
      R"re(<option value="((?>[^"]+CONTRACT[^"]++))"( selected="selected"|)>(\d+)</option>)re");
  return re;
}

const TRegex& SelectedPattern() {
  static const TRegex re(
      R"re(<option value="(?>[^"]+CONTRACT[^"]++)" selected="selected">(\d+)</option>)re");
  return re;
}

// value="([^"]+CUSTOMER-[^"]+)", its value matched once as above.
const TRegex& CustomerPattern() {
  static const TRegex re(R"re(value="((?>[^"]+CUSTOMER-[^"]++))")re");
  return re;
}

// The cell pattern as the rules write it.
constexpr std::string_view kCellPattern = "<(td|th)[^<>]*>(<div[^>]+>)?([^<]+)(</div>)?</(td|th)>";

// The part of the run between two cells that passes one tag: any tag but "<td", "<th" and
// "</form>", which ends the table's region.
constexpr std::string_view kOtherTag = "<(?!t[dh]|/form>)";

// Two cells of the table in one search, which halves the calls into the library. The first
// cell is the rules' cell where a search for one finds it: atomic, so it is the same first
// match at the same first place, whatever follows. The second is taken only where the bytes
// after the first up to it hold no other place a cell may start (a cell starts with "<td" or
// "<th": the run skips text and at most eight other tags, without backtracking), so it is the
// cell the next search would find; elsewhere the group is left out and the next search
// starts after the first cell. Groups 1-5 are the first cell's, 7-11 the second's.
std::string CellPair() {
  const std::string cell(kCellPattern);
  return "(?>" + cell + ")(?:[^<]*+(?:" + std::string(kOtherTag) + "[^<]*+){0,8}+(" + cell + "))?";
}
constexpr int kSecondCell = 6;  // the group of the second cell; its own groups follow

const TRegex& CellPairPattern() {
  static const TRegex re(CellPair());
  return re;
}

// The same, or the "</form>" that ends the region, whichever comes first: the cells are read
// without first looking for the region's end, which cost as much as reading them. Where
// neither alternative matches, a "</form>" further on that the region would end at needs
// no look either: none follows.
const TRegex& CellPairOrEndPattern() {
  static const TRegex re(CellPair() + "|</form>");
  return re;
}

// A cell's <div ...> group holds the region's end: its [^>]+ may pass "</form", the only way
// a cell (or the run before the second) reaches past it, and then its ">" is the tag's own.
bool PassesFormEnd(std::string_view divTag) {
  return divTag.size() >= 7 && divTag.substr(divTag.size() - 7) == "</form>";
}

// The cell's text, trimmed of blanks and control characters.
std::string_view TrimmedView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// No more cell rows than the region holds: a row is two cells of at least 10 bytes each.
// Reserving that much only claims address space, which the rows not read never touch;
// growing the table instead would copy every row read so far, again and again. (Counting the
// tags for a closer bound took as long as reading the cells.)
std::size_t MostCellRows(std::string_view region) {
  return region.size() / 20 + 1;
}

// Where the first "<tbody" after the date label stands; npos when there is none. The region
// of cells runs from there to the next "</form>".
std::size_t RegionStart(std::string_view page) {
  const std::string marker = std::string(kDateCaption) + "</td>";
  const std::size_t m = scan::Find(page, marker);
  if (m == scan::npos) return scan::npos;
  return scan::Find(page, "<tbody", m);
}

}  // namespace

std::string EscapeParens(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

TUsagePage ParseUsagePage(std::string_view page, const TSearchLimits& limits) {
  TUsagePage result;
  TUsageTable& table = result.Table;
  // A pattern that fails to search the page leaves a page that could not be read, and an
  // empty table.
  const auto unreadable = [&result](const TSearchResult& search) {
    if (!search.Failed()) return false;
    result.Error = search.Error();
    result.Table.clear();
    result.Contract.reset();
    return true;
  };

  const auto m = PhonePattern().Search(page, 1, limits);
  const auto d = DatePattern().Search(page, 1, limits);
  if (unreadable(m) || unreadable(d)) return result;

  TUsageRow phone{std::string(kPhoneCaption), std::nullopt};
  if (m) {
    phone.Value = std::string(m->Group(1));
  } else {
    const auto c = SelectedPattern().Search(page, 1, limits);
    if (unreadable(c)) return result;
    if (c) {
      phone.Value = std::string(c->Group(1));
      result.Contract = phone.Value;
    }
  }
  table.push_back(std::move(phone));

  TUsageRow date{std::string(kDateCaption), std::nullopt};
  if (d) date.Value = std::string(d->Group(1));
  table.push_back(std::move(date));

  // Cells pair up as caption and value; a heading cell that opens a pair marks a heading row.
  const std::size_t start = RegionStart(page);
  if (start == scan::npos) return result;
  const std::string_view rest = page.substr(start);  // the region and what follows it
  table.reserve(table.size() + MostCellRows(rest));
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t open = kNone;  // the row waiting for its value
  // Each text goes straight from the page into its row.
  const auto take = [&](const TMatch& cell, int first) {
    const std::string_view text = TrimmedView(cell.Group(first + 2));
    if (open == kNone) {
      std::string& caption = table.emplace_back().Caption;
      if (cell.Group(first) == "th") {
        caption.reserve(text.size() + 1);
        caption.assign(text).push_back(' ');
      } else {
        caption.assign(text);
      }
      open = table.size() - 1;
    } else {
      table[open].Value.emplace(text);
      open = kNone;
    }
  };

  // Read up to the region's end as it comes. Every position before `position` lies in a cell
  // read or in a run between two, none of which holds a "</form>".
  std::size_t position = 1;
  for (;;) {
    const auto cells = CellPairOrEndPattern().Search(rest, position, limits);
    // A failure, no end at all, or a cell that reaches past the end: the region, bounded at
    // its end, decides below.
    if (cells.Failed() || !cells || PassesFormEnd(cells->Group(2))) break;
    if (!cells->Matched(1)) return result;  // the region's end
    take(*cells, 1);
    // Restart at the last letter of the closing tag just matched, so that no cell is read
    // twice.
    position = cells->GroupLastPosition(5);
    if (!cells->Matched(kSecondCell)) continue;
    if (PassesFormEnd(cells->Group(kSecondCell + 2))) break;
    take(*cells, kSecondCell + 1);
    position = cells->GroupLastPosition(kSecondCell + 5);
  }

  const std::size_t end = scan::Find(rest, "</form>", position - 1);
  if (end == scan::npos) {
    // No region: what was read lies outside one.
    table.resize(2);
    return result;
  }
  const std::string_view region = rest.substr(0, end);
  for (;;) {
    const auto cells = CellPairPattern().Search(region, position, limits);
    if (unreadable(cells)) return result;
    if (!cells) break;
    take(*cells, 1);
    if (cells->Matched(kSecondCell)) {
      take(*cells, kSecondCell + 1);
      position = cells->GroupLastPosition(kSecondCell + 5);
    } else {
      position = cells->GroupLastPosition(5);
    }
  }
  return result;
}

TContractList ParseContractList(std::string_view page, const TSearchLimits& limits) {
  TContractList result;
  const auto unreadable = [&result](const TSearchResult& search) {
    if (!search.Failed()) return false;
    result = {};
    result.Error = search.Error();
    return true;
  };
  std::size_t position = 1;
  for (;;) {
    const auto option = OptionPattern().Search(page, position, limits);
    if (unreadable(option)) return result;
    if (!option) break;
    if (option->Group(2).empty()) result.Pending.emplace_back(option->Group(1));
    // The next search starts at the last character of this match.
    position = option->LastPosition();
  }
  const auto customer = CustomerPattern().Search(page, 1, limits);
  if (unreadable(customer)) return result;
  if (customer) result.Customer = std::string(customer->Group(1));
  return result;
}

}  // namespace orvena
