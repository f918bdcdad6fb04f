#include "session/usage_parser.h"

#include "common/regex.h"
#include "common/text.h"

namespace orvena {
namespace {

// The two fixed captions of every usage table, in row order.
constexpr std::string_view kPhoneCaption = "Stav spotreby pre telefónne číslo"_w;
constexpr std::string_view kDateCaption = "Stav spotreby ku"_w;

// Position (1-based) of the first `needle` at or after the 1-based `from`; 0 when `from` is 0
// or nothing is found.
std::size_t Pos(std::string_view needle, std::string_view text, std::size_t from) {
  if (from == 0) return 0;
  const auto at = text.find(needle, from - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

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

const TRegex& PhonePattern() {
  static const TRegex re(EscapeParens(kPhoneCaption) + "</td><[^>]+>(\\d+)");
  return re;
}

const TRegex& SelectedContractPattern() {
  static const TRegex re(
      R"re(<option value="[^"]+CONTRACT[^"]+" selected="selected">(\d+)</option>)re");
  return re;
}

const TRegex& DatePattern() {
  static const TRegex re(EscapeParens(kDateCaption) + "</td><[^>]+>([^<]+)");
  return re;
}

const TRegex& CellPattern() {
  static const TRegex re("<(td|th)[^<>]*>(<div[^>]+>)?([^<]+)(</div>)?</(td|th)>");
  return re;
}

const TRegex& OptionPattern() {
  static const TRegex re(
      R"re(<option value="([^"]+CONTRACT[^"]+)"( selected="selected"|)>\d+</option>)re");
  return re;
}

const TRegex& CustomerPattern() {
  static const TRegex re(R"re(value="([^"]+CUSTOMER-[^"]+)")re");
  return re;
}

// The text from the first "<tbody" after the date label up to the next "</form>".
std::string_view CellRegion(std::string_view page) {
  const std::string marker = std::string(kDateCaption) + "</td>";
  const std::size_t m = Pos(marker, page, 1);
  const std::size_t s = Pos("<tbody", page, m);
  const std::size_t e = Pos("</form>", page, s);
  if (s == 0 || e == 0) return {};
  return page.substr(s - 1, e - s);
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

TUsagePage ParseUsagePage(std::string_view page) {
  TUsagePage result;
  TUsageTable& table = result.Table;

  TUsageRow phone{std::string(kPhoneCaption), std::nullopt};
  if (const auto m = PhonePattern().Search(page)) {
    phone.Value = std::string(m->Group(1));
  } else if (const auto c = SelectedContractPattern().Search(page)) {
    phone.Value = std::string(c->Group(1));
    result.Contract = phone.Value;
  }
  table.push_back(std::move(phone));

  TUsageRow date{std::string(kDateCaption), std::nullopt};
  if (const auto m = DatePattern().Search(page)) date.Value = std::string(m->Group(1));
  table.push_back(std::move(date));

  // Cells pair up as caption and value; a heading cell that opens a pair marks a heading row.
  const std::string_view region = CellRegion(page);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t open = kNone;  // the row waiting for its value
  std::size_t position = 1;
  while (const auto m = CellPattern().Search(region, position)) {
    std::string text = Trim(m->Group(3));
    if (open == kNone) {
      if (m->Group(1) == "th") text += ' ';
      table.push_back({std::move(text), std::nullopt});
      open = table.size() - 1;
    } else {
      table[open].Value = std::move(text);
      open = kNone;
    }
    // Restart inside the closing tag just matched, so that no cell is read twice.
    position = m->GroupLastPosition(5);
  }
  return result;
}

TContractList ParseContractList(std::string_view page) {
  TContractList result;
  std::size_t position = 1;
  while (const auto m = OptionPattern().Search(page, position)) {
    if (m->Group(2).empty()) result.Pending.emplace_back(m->Group(1));
    position = m->LastPosition();
  }
  if (const auto m = CustomerPattern().Search(page)) result.Customer = std::string(m->Group(1));
  return result;
}

}  // namespace orvena
