// The parsers and the refresh and charset rules find exactly what the rules' patterns find:
// the patterns rewritten to take each tag once (atomic groups, possessive runs, one tag at a
// time) and the charset search without a copy are run beside the patterns as the rules write
// them, over the saved pages, the benchmark pages and thousands of generated ones (small
// enough for the written patterns, which backtrack on some of them).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bench/pages.h"
#include "common/regex.h"
#include "net/charset_rule.h"
#include "net/refresh_rule.h"
#include "parser_fixtures.h"
#include "session/invoice_parser.h"
#include "session/usage_parser.h"

namespace orvena {
namespace {

using test::LoadPage;
using test::Utf8Rows;
using test::W;

// ---------------------------------------------------------------------------------------
// The rules as patterns.

namespace reference {

constexpr std::string_view kPhoneCaption = "Stav spotreby pre telefónne číslo"_w;
constexpr std::string_view kDateCaption = "Stav spotreby ku"_w;

std::size_t Pos(std::string_view needle, std::string_view text, std::size_t from) {
  if (from == 0) return 0;
  const auto at = text.find(needle, from - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string Trim(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

TUsagePage Usage(std::string_view page) {
  static const TRegex phonePattern(EscapeParens(kPhoneCaption) + "</td><[^>]+>(\\d+)");
  static const TRegex selectedPattern(
      R"re(<option value="[^"]+CONTRACT[^"]+" selected="selected">(\d+)</option>)re");
  static const TRegex datePattern(EscapeParens(kDateCaption) + "</td><[^>]+>([^<]+)");
  static const TRegex cellPattern("<(td|th)[^<>]*>(<div[^>]+>)?([^<]+)(</div>)?</(td|th)>");

  TUsagePage result;
  TUsageTable& table = result.Table;
  TUsageRow phone{std::string(kPhoneCaption), std::nullopt};
  if (const auto m = phonePattern.Search(page)) {
    phone.Value = std::string(m->Group(1));
  } else if (const auto c = selectedPattern.Search(page)) {
    phone.Value = std::string(c->Group(1));
    result.Contract = phone.Value;
  }
  table.push_back(std::move(phone));
  TUsageRow date{std::string(kDateCaption), std::nullopt};
  if (const auto m = datePattern.Search(page)) date.Value = std::string(m->Group(1));
  table.push_back(std::move(date));

  const std::size_t m = Pos(std::string(kDateCaption) + "</td>", page, 1);
  const std::size_t s = Pos("<tbody", page, m);
  const std::size_t e = Pos("</form>", page, s);
  const std::string_view region = s == 0 || e == 0 ? std::string_view() : page.substr(s - 1, e - s);
  bool open = false;
  std::size_t position = 1;
  while (const auto cell = cellPattern.Search(region, position)) {
    std::string text = Trim(cell->Group(3));
    if (!open) {
      if (cell->Group(1) == "th") text += ' ';
      table.push_back({std::move(text), std::nullopt});
    } else {
      table.back().Value = std::move(text);
    }
    open = !open;
    position = cell->GroupLastPosition(5);
  }
  return result;
}

TContractList Contracts(std::string_view page) {
  static const TRegex optionPattern(
      R"re(<option value="([^"]+CONTRACT[^"]+)"( selected="selected"|)>\d+</option>)re");
  static const TRegex customerPattern(R"re(value="([^"]+CUSTOMER-[^"]+)")re");
  TContractList result;
  std::size_t position = 1;
  while (const auto m = optionPattern.Search(page, position)) {
    if (m->Group(2).empty()) result.Pending.emplace_back(m->Group(1));
    position = m->LastPosition();
  }
  if (const auto m = customerPattern.Search(page)) result.Customer = std::string(m->Group(1));
  return result;
}

std::vector<TInvoiceEntry> Entries(std::string_view page) {
  static const TRegex entryPattern(
      R"re(\[(\d+),(\d+),'[^']*','(\d+)',([0-9\.]+),([0-9\.]+),(\d+),(\d+),(\d+),'([^']*)'\])re");
  std::vector<TInvoiceEntry> entries;
  std::size_t position = 1;
  while (const auto m = entryPattern.Search(page, position)) {
    position = m->LastPosition();
    entries.emplace_back(m->Group(3), m->Group(4), m->Group(5), m->Group(6), m->Group(8),
                         m->Group(9));
  }
  return entries;
}

std::optional<std::string> Refresh(std::string_view page) {
  static const TRegex refreshPattern(
      R"(<meta[^>]*http-equiv="refresh"[^>]*content="\d+;url=([^>"]+)[^>]*/?>)", true);
  const auto m = refreshPattern.Search(page);
  if (!m) return std::nullopt;
  return std::string(m->Group(1));
}

// The charset marker as the rule states it: upper-case a copy, find "CHARSET=".
std::string DeclaredCharset(std::string_view body) {
  std::string upper(body);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto at = upper.find("CHARSET=");
  if (at == std::string::npos) return {};
  std::size_t pos = at + 8;
  const auto delimiter = [](char c) { return c == '"' || c == '>' || c == '/'; };
  if (pos < upper.size() && delimiter(upper[pos])) ++pos;
  std::size_t end = pos;
  while (end < upper.size() && !delimiter(upper[end])) ++end;
  return upper.substr(pos, end - pos);
}

}  // namespace reference

// ---------------------------------------------------------------------------------------
// Pages.

// Fragments of every pattern, whole and in pieces, and the bytes that end their runs.
const std::vector<std::string>& Fragments() {
  static const std::vector<std::string> fragments = {"<option value=\"",
                                                     "CONTRACT",
                                                     "CONTRACT-7",
                                                     "\"",
                                                     " selected=\"selected\"",
                                                     ">",
                                                     "<",
                                                     "12",
                                                     "7",
                                                     "</option>",
                                                     "value=\"",
                                                     "CUSTOMER-",
                                                     "CUSTOMER",
                                                     "x",
                                                     " ",
                                                     "<td",
                                                     "<th",
                                                     "<td>",
                                                     "<th>",
                                                     "<th class=\"h\">",
                                                     "<td  a='1'>",
                                                     "<div",
                                                     "<div class=\"n\">",
                                                     "<div>",
                                                     "</div>",
                                                     "</td>",
                                                     "</th>",
                                                     "</t",
                                                     "<tbody>",
                                                     "<tbody",
                                                     "</form>",
                                                     W("Stav spotreby ku</td>"),
                                                     W("Stav spotreby pre telefónne číslo</td>"),
                                                     W("Stav spotreby ku"),
                                                     W("Voľné"),
                                                     "\n",
                                                     "\t",
                                                     "\xA0",
                                                     "[",
                                                     "]",
                                                     ",",
                                                     "'",
                                                     "1",
                                                     "20100115",
                                                     ".",
                                                     "1.5",
                                                     "'SKK'",
                                                     "'EUR'",
                                                     "[1,2,'",
                                                     "','12',",
                                                     "1.0,2,",
                                                     "<meta",
                                                     "<META ",
                                                     "<meta ",
                                                     "http-equiv=\"refresh\"",
                                                     "HTTP-EQUIV=\"Refresh\"",
                                                     "http-equiv=\"",
                                                     "content=\"",
                                                     "CONTENT=\"",
                                                     "0",
                                                     "15",
                                                     ";url=",
                                                     ";URL=",
                                                     ";url",
                                                     "/next",
                                                     "http://h/",
                                                     "/",
                                                     "charset=",
                                                     "CHARSET=\"",
                                                     "ChArSeT",
                                                     "=",
                                                     "utf-8",
                                                     "var system_rootnode='",
                                                     "';"};
  return fragments;
}

std::string FragmentSoup(std::mt19937& random) {
  const auto& fragments = Fragments();
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
  std::uniform_int_distribution<int> count(1, 160);
  std::string page;
  for (int i = count(random); i > 0; --i) page += fragments[pick(random)];
  return page;
}

// A realistic page with a few bytes deleted, doubled or replaced by one that ends a run.
std::string Mutated(std::string page, std::mt19937& random) {
  static constexpr std::string_view kSpecial = "<>\"'[],;=/ 0";
  std::uniform_int_distribution<int> edits(1, 6);
  for (int i = edits(random); i > 0 && !page.empty(); --i) {
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, page.size() - 1)(random);
    switch (random() % 3) {
      case 0:
        page.erase(at, 1);
        break;
      case 1:
        page.insert(at, 1, page[at]);
        break;
      default:
        page[at] = kSpecial[random() % kSpecial.size()];
    }
  }
  return page;
}

std::vector<std::string> SavedPages() {
  std::vector<std::string> pages;
  for (const char* name : {"usage_single.html", "usage_selector.html", "fast.html",
                           "invoices_root.html", "invoices_data.html"})
    pages.push_back(LoadPage(name));
  return pages;
}

std::vector<std::string> BenchPages() {
  std::vector<std::string> pages;
  for (int kind = 0; kind <= static_cast<int>(bench::TPage::UnterminatedMetas); ++kind)
    pages.push_back(bench::MakePage(static_cast<bench::TPage>(kind), 4 << 10));
  return pages;
}

// ---------------------------------------------------------------------------------------
// The comparison.

std::string Printable(std::string_view page) {
  std::string out;
  for (const char c : page.substr(0, 600)) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127)
      out += c;
    else
      out += "\\x" + std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15];
  }
  return out;
}

// Every matcher against its pattern on one page; false (with the failures reported) when any
// differs.
bool SameAsPatterns(const std::string& page) {
  const TUsagePage usage = ParseUsagePage(page);
  const TUsagePage expectedUsage = reference::Usage(page);
  EXPECT_TRUE(usage.Error.empty());
  EXPECT_EQ(Utf8Rows(usage.Table), Utf8Rows(expectedUsage.Table));
  EXPECT_EQ(usage.Contract, expectedUsage.Contract);
  const TContractList contracts = ParseContractList(page);
  const TContractList expectedContracts = reference::Contracts(page);
  EXPECT_EQ(contracts.Pending, expectedContracts.Pending);
  EXPECT_EQ(contracts.Customer, expectedContracts.Customer);
  EXPECT_TRUE(ReadInvoiceEntries(page).Entries == reference::Entries(page));
  EXPECT_EQ(FindRefreshTarget(page), reference::Refresh(page));
  EXPECT_EQ(DeclaredCharset(page), reference::DeclaredCharset(page));
  if (!testing::Test::HasFailure()) return true;
  ADD_FAILURE() << "on the page: " << Printable(page);
  return false;
}

TEST(PatternEquivalence, SavedAndBenchmarkPages) {
  for (const auto& pages : {SavedPages(), BenchPages()})
    for (const std::string& page : pages)
      if (!SameAsPatterns(page)) return;
}

TEST(PatternEquivalence, PagesOfPatternFragments) {
  std::mt19937 random(20261216);
  for (int i = 0; i < 6000; ++i)
    if (!SameAsPatterns(FragmentSoup(random))) return;
}

TEST(PatternEquivalence, RealisticPagesWithFewBytesChanged) {
  std::mt19937 random(1250);
  std::vector<std::string> pages = SavedPages();
  for (const auto kind :
       {bench::TPage::Usage, bench::TPage::Contracts, bench::TPage::Fast, bench::TPage::Invoices})
    pages.push_back(bench::MakePage(kind, 1500));
  // Refresh tags as portals write them.
  pages.push_back(R"(<html><head><META HTTP-EQUIV="Refresh" CONTENT="0;URL=/portal/dt?x=1">)"
                  R"(<meta http-equiv="refresh" content="5;url=http://h/next" /></head>)");
  for (int i = 0; i < 3000; ++i)
    if (!SameAsPatterns(Mutated(pages[static_cast<std::size_t>(i) % pages.size()], random))) return;
}

// The table's region ends at the first "</form>" after its "<tbody>", wherever that falls:
// between two cells, inside a cell's <div ...> tag, after many other tags, or nowhere.
TEST(PatternEquivalence, CellsUpToTheEndOfTheForm) {
  const std::string top = W("<td>Stav spotreby ku</td><td>1.1.2010</td><tbody>");
  for (const std::string cells : {
           "<tr><td>A</td><td><div x</form>1</div></td><td>B</td><td>2</td></tr></form>",
           "<tr><td>A</td><td><div x>1</div></td><td><div </form>B</td><td>2</td></form>",
           "<td>A</td></form><td>1</td></form>",
           "<td>A</td><td>1</td>",
           "</form><td>A</td><td>1</td>",
           "<td>A</td><b><i><b><i><b><i><b><i><b><i><td>1</td><td>B</td></form>",
           "<td>A</td><td x<td>1</td><td>B</td><td>2</td></form><td>C</td>",
           "<th>A</th><td>1</td></form </form><td>B</td>",
       })
    if (!SameAsPatterns(top + cells)) return;
}

// Invoice entries are searched two at a time: the second is the one that follows the first
// within a short run without an opening bracket. Runs of every kind between two entries.
TEST(PatternEquivalence, EntriesWhereverTheNextOneBegins) {
  const std::string entry = "[1,2,'t','11',1.5,0,20100115,3,20100129,'EUR']";
  const std::string other = "[4,5,'u','22',7,8.25,20100215,6,20100301,'SKK']";
  for (const std::string& run : std::initializer_list<std::string>{
           "",
           ",",
           ",\n  ",
           std::string(16, ' '),
           std::string(17, ' '),
           ",[x,",
           ",[",
           ",[1,2,'','33',1,0,20100115,3,'EUR'],",
           "]",
           "'",
       })
    for (const std::string& page : {entry + run + other, entry + run + other + run + entry,
                                    "[" + entry + run + other + "]", entry + run + "[" + other})
      if (!SameAsPatterns(page)) return;
}

// One tag of 16 MiB holding a token of its pattern again and again, closed so that it matches:
// read whole, with the target the rule takes, and not given up on at the library's limits.
TEST(PatternEquivalence, LongTagsAreReadWhole) {
  const auto repeated = [](std::string_view token) {
    std::string text;
    text.reserve((16u << 20) + token.size());
    while (text.size() < (16u << 20)) text += token;
    return text;
  };
  const std::string contracts = "x" + repeated("CONTRACT");
  const TContractList list =
      ParseContractList(R"(<option value=")" + contracts + R"(">12</option>)");
  ASSERT_EQ(list.Pending.size(), 1u);
  EXPECT_EQ(list.Pending[0].size(), contracts.size());

  const TUsagePage usage =
      ParseUsagePage(R"(<option value=")" + contracts + R"(" selected="selected">905</option>)");
  EXPECT_TRUE(usage.Error.empty()) << usage.Error;
  EXPECT_EQ(usage.Contract, "905");

  const std::string customer = "x" + repeated("CUSTOMER-");
  EXPECT_EQ(ParseContractList(R"(<input value=")" + customer + R"(">)").Customer, customer);

  EXPECT_EQ(FindRefreshTarget("<meta " + repeated(R"(http-equiv="refresh" )") +
                              R"(content="0;url=/next">)"),
            "/next");
  EXPECT_EQ(FindRefreshTarget("<meta " + repeated(R"(content="0;url=/a" )") +
                              R"(http-equiv="refresh" content="1;url=/b" content="2;url=/c">)"),
            "/c");
}

}  // namespace
}  // namespace orvena
