#include "session/usage_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parser_fixtures.h"

namespace orvena {
namespace {

using test::LoadPage;
using test::TRows;
using test::Utf8Rows;
using test::W;

constexpr const char* kPhone = "Stav spotreby pre telefónne číslo";
constexpr const char* kDate = "Stav spotreby ku";

TEST(EscapeParens, EscapesOnlyParentheses) {
  EXPECT_EQ(EscapeParens("a(b)c"), "a\\(b\\)c");
  EXPECT_EQ(EscapeParens("((x))"), "\\(\\(x\\)\\)");
  EXPECT_EQ(EscapeParens("[MB] .*+?"), "[MB] .*+?");
  EXPECT_EQ(EscapeParens(""), "");
}

TEST(ParseUsagePage, SingleContractPage) {
  const TUsagePage page = ParseUsagePage(LoadPage("usage_single.html"));
  EXPECT_FALSE(page.Contract);
  const TRows expected = {
      {kPhone, "0905123456"},
      {kDate, "15.01.2010 08:00"},
      {"Volania ", "Zostatok"},
      {"Voľné minúty v sieti", "120 min"},
      {"Voľné minúty do iných sietí", "35 min"},
      {"SMS/MMS ", "Zostatok"},
      {"Voľné SMS", "80"},
      // Character references are not decoded.
      {"Dáta", "1&nbsp;024 MB"},
  };
  EXPECT_EQ(Utf8Rows(page.Table), expected);
}

TEST(ParseUsagePage, SelectedContractFillsRowZero) {
  const TUsagePage page = ParseUsagePage(LoadPage("usage_selector.html"));
  ASSERT_TRUE(page.Contract);
  EXPECT_EQ(*page.Contract, "222");
  const TRows expected = {
      {kPhone, "222"},
      {kDate, "28.02.2010"},
      {"Služba ", "Zostatok"},
      {"Voľné minúty", "45 min"},
  };
  EXPECT_EQ(Utf8Rows(page.Table), expected);
}

struct TRowZeroCase {
  const char* name;
  const char* html;
  std::optional<std::string> value;
  std::optional<std::string> contract;
};

class RowZero : public testing::TestWithParam<TRowZeroCase> {};

TEST_P(RowZero, PhoneThenSelectedContract) {
  const auto& c = GetParam();
  const TUsagePage page = ParseUsagePage(W(c.html));
  ASSERT_GE(page.Table.size(), 2u);
  EXPECT_EQ(Utf8Rows(page.Table)[0], TRows::value_type(kPhone, c.value));
  EXPECT_EQ(page.Contract, c.contract);
}

constexpr const char* kSelector =
    R"(<select><option value="cn=CONTRACT-1,o=x">111</option>)"
    R"(<option value="cn=CONTRACT-2,o=x" selected="selected">123</option></select>)";

INSTANTIATE_TEST_SUITE_P(
    Cases, RowZero,
    testing::Values(
        TRowZeroCase{"Phone",
                     "<td>Stav spotreby pre telefónne číslo</td><td class=\"v\">0905123456</td>",
                     "0905123456", std::nullopt},
        TRowZeroCase{"PhoneNotDigits", "<td>Stav spotreby pre telefónne číslo</td><td>+421905</td>",
                     std::nullopt, std::nullopt},
        TRowZeroCase{"PhoneNeedsTagRightAfterLabel",
                     "<td>Stav spotreby pre telefónne číslo</td> <td>0905123456</td>", std::nullopt,
                     std::nullopt},
        TRowZeroCase{"Selector", kSelector, "123", "123"},
        TRowZeroCase{"PhoneWinsOverSelector",
                     "<td>Stav spotreby pre telefónne číslo</td><td>0905</td><option "
                     "value=\"cn=CONTRACT-2\" selected=\"selected\">123</option>",
                     "0905", std::nullopt},
        TRowZeroCase{"SelectedOptionWithoutContractValue",
                     "<option value=\"cn=OTHER-2\" selected=\"selected\">123</option>",
                     std::nullopt, std::nullopt},
        TRowZeroCase{"NoSelectedOption", "<option value=\"cn=CONTRACT-2\">123</option>",
                     std::nullopt, std::nullopt},
        TRowZeroCase{"Nothing", "<p>Stav spotreby pre telefónne číslo</p>", std::nullopt,
                     std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct TCellCase {
  const char* name;
  const char* cells;  // the text after the date label's table, up to "</form>"
  TRows rows;         // the cell rows, after the two fixed rows
};

class CellRows : public testing::TestWithParam<TCellCase> {};

TEST_P(CellRows, PairCellsAsCaptionAndValue) {
  const auto& c = GetParam();
  const std::string page = W(std::string("<form><table><tbody><tr><td>Stav spotreby ku</td>") +
                             "<td>1.1.2010</td></tr></tbody></table>" + c.cells + "</form>");
  TRows rows = Utf8Rows(ParseUsagePage(page).Table);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], TRows::value_type(kDate, "1.1.2010"));
  rows.erase(rows.begin(), rows.begin() + 2);
  EXPECT_EQ(rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellRows,
    testing::Values(
        TCellCase{"HeadingPair",
                  "<table><tbody><tr><th>A</th><th>B</th></tr><tr><td>C</td><td>1</td></tr>",
                  {{"A ", "B"}, {"C", "1"}}},
        TCellCase{"DivWithAttributes",
                  "<tbody><tr><td>X</td><td><div class=\"n\">42</div></td>",
                  {{"X", "42"}}},
        // A div without attributes does not match, so the pairing shifts by one cell.
        TCellCase{"DivWithoutAttributes",
                  "<tbody><td>X</td><td><div>42</div></td><td>Y</td><td>7</td>",
                  {{"X", "Y"}, {"7", std::nullopt}}},
        TCellCase{"EmptyCellShiftsPairing",
                  "<tbody><td>A</td><td></td><td>B</td><td>C</td>",
                  {{"A", "B"}, {"C", std::nullopt}}},
        TCellCase{
            "OtherMarkupInsideCell", "<tbody><td>A</td><td><b>1</b></td><td>B</td>", {{"A", "B"}}},
        TCellCase{"BlankCells",
                  "<tbody><td>   </td><td>5</td><td>A</td><td> </td>",
                  {{"", "5"}, {"A", ""}}},
        TCellCase{"HeadingCellInValuePosition",
                  "<tbody><td>A</td><th>B</th><th>C</th><td>D</td>",
                  {{"A", "B"}, {"C ", "D"}}},
        TCellCase{
            "OddCount", "<tbody><td>A</td><td>1</td><td>B</td>", {{"A", "1"}, {"B", std::nullopt}}},
        // Control characters and blanks go, the no-break space stays.
        TCellCase{"Trimming",
                  "<tbody><td>\t A \r\n</td><td>\u00A0 5 \u00A0</td>",
                  {{"A", "\u00A0 5 \u00A0"}}},
        TCellCase{"CellAttributes",
                  "<tbody><th class=\"h\" colspan=\"2\">Dáta</th><td align=\"right\">3 GB</td>",
                  {{"Dáta ", "3 GB"}}},
        TCellCase{"AdjacentCellsAreEachReadOnce",
                  "<tbody><td>A</td><td>1</td><td>B</td><td>2</td>",
                  {{"A", "1"}, {"B", "2"}}},
        TCellCase{"CellsBeforeTbodyIgnored",
                  "<td>Z</td><td>9</td><tbody><td>A</td><td>1</td>",
                  {{"A", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseUsagePage, RegionNeedsDateLabelTbodyAndFormEnd) {
  const std::string cells = "<tbody><tr><td>A</td><td>1</td></tr></tbody>";
  // No date label: only the two fixed rows, row 1 without a value.
  {
    const TRows rows = Utf8Rows(ParseUsagePage(W("<form>" + cells + "</form>")).Table);
    const TRows expected = {{kPhone, std::nullopt}, {kDate, std::nullopt}};
    EXPECT_EQ(rows, expected);
  }
  // "<tbody" without "</form>" after it.
  {
    const std::string page =
        W("<td>Stav spotreby ku</td><td>x</td>" + cells + "</form-not>" + "<tbody>");
    EXPECT_EQ(ParseUsagePage(page).Table.size(), 2u);
  }
  // "</form>" only before the first "<tbody" after the label.
  {
    const std::string page = W("<td>Stav spotreby ku</td><td>x</td></form>" + cells);
    EXPECT_EQ(ParseUsagePage(page).Table.size(), 2u);
  }
  // The date value is taken as it stands.
  {
    const std::string page = W("<td>Stav spotreby ku</td><td class=\"v\">  15.01.2010 \n</td>");
    EXPECT_EQ(Utf8Rows(ParseUsagePage(page).Table)[1], TRows::value_type(kDate, "  15.01.2010 \n"));
  }
}

TEST(ParseUsagePage, APageThatAPatternCannotSearchIsNotRead) {
  // The bound of the test makes the caption searches fail; the page is reported, not read
  // as a page without a phone number or date.
  const TUsagePage page = ParseUsagePage(LoadPage("usage_single.html"), {.MatchLimit = 1});
  EXPECT_FALSE(page.Error.empty());
  EXPECT_TRUE(page.Table.empty());
  EXPECT_FALSE(page.Contract);
  EXPECT_TRUE(ParseUsagePage(LoadPage("usage_single.html")).Error.empty());

  // The selector alike: no contracts and no customer, but the reason.
  const TContractList list = ParseContractList(LoadPage("usage_selector.html"), {.MatchLimit = 1});
  EXPECT_FALSE(list.Error.empty());
  EXPECT_TRUE(list.Pending.empty());
  EXPECT_FALSE(list.Customer);
  EXPECT_TRUE(ParseContractList(LoadPage("usage_selector.html")).Error.empty());
}

TEST(ParseContractList, ThreeOptionsSecondSelected) {
  const TContractList list = ParseContractList(LoadPage("usage_selector.html"));
  EXPECT_EQ(list.Pending, (std::vector<std::string>{"cn=CONTRACT-111,ou=contracts,o=orvena",
                                                    "cn=CONTRACT-333,ou=contracts,o=orvena"}));
  ASSERT_TRUE(list.Customer);
  EXPECT_EQ(*list.Customer, "cn=CUSTOMER-778899,ou=customers,o=orvena");
}

TEST(ParseContractList, SelectorEdgeCases) {
  // Only the selected option: nothing pending.
  EXPECT_TRUE(ParseContractList(R"(<option value="xCONTRACT-1" selected="selected">1</option>)")
                  .Pending.empty());
  // Options whose text is not a number, or whose value names no contract, are not contracts.
  EXPECT_TRUE(ParseContractList(R"(<option value="xCONTRACT-1">abc</option>)"
                                R"(<option value="xOTHER-1">2</option>)")
                  .Pending.empty());
  // No customer identifier; the first one counts when there are several.
  EXPECT_FALSE(ParseContractList(R"(<option value="xCONTRACT-1">1</option>)").Customer);
  EXPECT_EQ(ParseContractList(R"(value="aCUSTOMER-1" value="bCUSTOMER-2")").Customer,
            "aCUSTOMER-1");
  // Adjacent options are each read once, in page order.
  EXPECT_EQ(ParseContractList(R"(<option value="aCONTRACT1">1</option>)"
                              R"(<option value="bCONTRACT2">2</option>)"
                              R"(<option value="cCONTRACT3">3</option>)")
                .Pending,
            (std::vector<std::string>{"aCONTRACT1", "bCONTRACT2", "cCONTRACT3"}));
}

}  // namespace
}  // namespace orvena
