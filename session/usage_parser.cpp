#include "session/usage_parser.h"

#include <algorithm>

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

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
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

// The contract selector's patterns, matched by hand: as patterns they backtrack over every
// split of a long value around "CONTRACT", which takes seconds on one crafted tag.
//   <option value="([^"]+CONTRACT[^"]+)"( selected="selected"|)>(\d+)</option>
// An option value is the whole text between the quotes ([^"] cannot pass one); it matches
// when "CONTRACT" stands in it with at least one character before and one after.
constexpr std::string_view kOptionStart = R"(<option value=")";
constexpr std::string_view kSelected = R"( selected="selected")";
constexpr std::string_view kOptionEnd = "</option>";

// The value between the opening quote at `from` - 1 and the next quote, when it holds `word`
// with a character on each side; nothing when it does not or when no quote closes it (`end`
// is then npos).
std::optional<std::string_view> QuotedValueWith(std::string_view page, std::size_t from,
                                                std::string_view word, std::size_t& end) {
  end = scan::FindChar(page, '"', from);
  if (end == scan::npos) return std::nullopt;
  const std::string_view value = page.substr(from, end - from);
  const std::size_t at = scan::Find(value, word, 1);
  if (at == scan::npos || at + word.size() >= value.size()) return std::nullopt;
  return value;
}

struct TOption {
  std::string_view Value;
  bool Selected = false;
  std::string_view Number;
  std::size_t End = 0;  // just past "</option>"
};

// The first option at or after `from` (0-based) whose value names a contract and whose text
// is a number. With `selectedOnly`, only a selected one (the selected-contract pattern).
std::optional<TOption> FindOption(std::string_view page, std::size_t from, bool selectedOnly) {
  for (std::size_t at = scan::Find(page, kOptionStart, from); at != scan::npos;
       at = scan::Find(page, kOptionStart, at + 1)) {
    std::size_t quote = 0;
    const auto value = QuotedValueWith(page, at + kOptionStart.size(), "CONTRACT", quote);
    // No closing quote: no later option can have one either.
    if (quote == scan::npos) return std::nullopt;
    if (!value) continue;
    TOption option;
    option.Value = *value;
    std::size_t pos = quote + 1;
    option.Selected = scan::StartsWith(page, pos, kSelected);
    if (option.Selected) pos += kSelected.size();
    if (selectedOnly && !option.Selected) continue;
    if (pos >= page.size() || page[pos] != '>') continue;
    const std::size_t digits = scan::SpanWhile(page, pos + 1, scan::IsDigit);
    if (digits == pos + 1 || !scan::StartsWith(page, digits, kOptionEnd)) continue;
    option.Number = page.substr(pos + 1, digits - pos - 1);
    option.End = digits + kOptionEnd.size();
    return option;
  }
  return std::nullopt;
}

// value="([^"]+CUSTOMER-[^"]+)": the first such value of the page.
std::optional<std::string_view> FindCustomer(std::string_view page) {
  constexpr std::string_view kValue = R"(value=")";
  for (std::size_t at = scan::Find(page, kValue); at != scan::npos;
       at = scan::Find(page, kValue, at + 1)) {
    std::size_t quote = 0;
    const auto value = QuotedValueWith(page, at + kValue.size(), "CUSTOMER-", quote);
    if (quote == scan::npos) return std::nullopt;
    if (value) return value;
  }
  return std::nullopt;
}

// The cell pattern <(td|th)[^<>]*>(<div[^>]+>)?([^<]+)(</div>)?</(td|th)>, matched by hand:
// it runs once per cell, and the library's set-up per search costs more than the cell.
struct TCell {
  bool Heading = false;  // the opening tag is "th"
  std::string_view Text;
  std::size_t Next = 0;  // where the next search starts: the last letter of the closing tag
};

bool IsCellTag(std::string_view page, std::size_t at) {
  return at + 2 < page.size() && page[at + 1] == 't' &&
         (page[at + 2] == 'd' || page[at + 2] == 'h');
}

// The cell that starts at the "<" at `at`, if one does. Every step is forced: no quantifier of
// the pattern can give back a character that lets a later part match.
std::optional<TCell> CellAt(std::string_view page, std::size_t at) {
  if (!IsCellTag(page, at)) return std::nullopt;
  TCell cell;
  cell.Heading = page[at + 2] == 'h';
  std::size_t pos = scan::SpanWhile(page, at + 3, [](char c) { return c != '<' && c != '>'; });
  if (pos >= page.size() || page[pos] != '>') return std::nullopt;
  ++pos;
  if (scan::StartsWith(page, pos, "<div")) {
    // [^>]+> after "<div": at least one character, then the first ">".
    if (pos + 4 >= page.size() || page[pos + 4] == '>') return std::nullopt;
    const std::size_t close = scan::FindChar(page, '>', pos + 4);
    if (close == scan::npos) return std::nullopt;
    pos = close + 1;
  }
  std::size_t end = scan::FindChar(page, '<', pos);
  if (end == scan::npos || end == pos) return std::nullopt;
  cell.Text = page.substr(pos, end - pos);
  if (scan::StartsWith(page, end, "</div>")) end += 6;
  if (!scan::StartsWith(page, end, "</t") || end + 4 >= page.size() ||
      (page[end + 3] != 'd' && page[end + 3] != 'h') || page[end + 4] != '>')
    return std::nullopt;
  cell.Next = end + 3;
  return cell;
}

// The first cell at or after `from` (0-based).
std::optional<TCell> FindCell(std::string_view page, std::size_t from) {
  for (std::size_t at = scan::FindChar(page, '<', from); at != scan::npos;
       at = scan::FindChar(page, '<', at + 1))
    if (auto cell = CellAt(page, at)) return cell;
  return std::nullopt;
}

// No more cell rows than the region holds: a row is two cells with two tags each, and at
// least 20 bytes. Reserving that much only claims address space, which the rows not read
// never touch; growing the table instead would copy every row read so far, again and again.
std::size_t MostCellRows(std::string_view region) {
  std::size_t tags = 0;
  for (std::size_t at = scan::FindChar(region, '<'); at != scan::npos;
       at = scan::FindChar(region, '<', at + 1))
    ++tags;
  return std::min(tags / 4, region.size() / 20) + 1;
}

// The text from the first "<tbody" after the date label up to the next "</form>".
std::string_view CellRegion(std::string_view page) {
  const std::string marker = std::string(kDateCaption) + "</td>";
  const std::size_t m = scan::Find(page, marker);
  if (m == scan::npos) return {};
  const std::size_t s = scan::Find(page, "<tbody", m);
  if (s == scan::npos) return {};
  const std::size_t e = scan::Find(page, "</form>", s);
  if (e == scan::npos) return {};
  return page.substr(s, e - s);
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

  // A pattern that fails to search the page leaves a page that could not be read.
  const auto m = PhonePattern().Search(page, 1, limits);
  const auto d = DatePattern().Search(page, 1, limits);
  if (m.Failed() || d.Failed()) {
    result.Error = m.Failed() ? m.Error() : d.Error();
    return result;
  }

  TUsageRow phone{std::string(kPhoneCaption), std::nullopt};
  if (m) {
    phone.Value = std::string(m->Group(1));
  } else if (const auto c = FindOption(page, 0, true)) {
    phone.Value = std::string(c->Number);
    result.Contract = phone.Value;
  }
  table.push_back(std::move(phone));

  TUsageRow date{std::string(kDateCaption), std::nullopt};
  if (d) date.Value = std::string(d->Group(1));
  table.push_back(std::move(date));

  // Cells pair up as caption and value; a heading cell that opens a pair marks a heading row.
  const std::string_view region = CellRegion(page);
  table.reserve(table.size() + MostCellRows(region));
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t open = kNone;  // the row waiting for its value
  std::size_t position = 0;
  while (const auto cell = FindCell(region, position)) {
    std::string text = Trim(cell->Text);
    if (open == kNone) {
      if (cell->Heading) text += ' ';
      table.push_back({std::move(text), std::nullopt});
      open = table.size() - 1;
    } else {
      table[open].Value = std::move(text);
      open = kNone;
    }
    // Restart inside the closing tag just matched, so that no cell is read twice.
    position = cell->Next;
  }
  return result;
}

TContractList ParseContractList(std::string_view page) {
  TContractList result;
  std::size_t position = 0;
  while (const auto option = FindOption(page, position, false)) {
    if (!option->Selected) result.Pending.emplace_back(option->Value);
    // The next search starts at the last character of this match.
    position = option->End - 1;
  }
  if (const auto customer = FindCustomer(page)) result.Customer = std::string(*customer);
  return result;
}

}  // namespace orvena
