#include "session/fast_parser.h"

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

TEST(ParseRychlyPage, SavedPage) {
  const TRows expected = {
      {"Stav spotreby ku", "31.01.2010 23:59"},
      {"Popis ", "Spotreba [MB]"},
      {"Voľné MB", "1536.25"},
      {"MB nad voľné", "0"},
  };
  EXPECT_EQ(Utf8Rows(ParseRychlyPage(LoadPage("fast.html")).Rows), expected);
}

TEST(ParseRychlyPage, APageThatAPatternCannotSearchIsNotRead) {
  const TRychlyPage page = ParseRychlyPage(LoadPage("fast.html"), {.MatchLimit = 1});
  EXPECT_FALSE(page.Error.empty());
  EXPECT_TRUE(page.Rows.empty());
}

TEST(ParseRychlyPage, PageWithoutFiguresStillHasFourRows) {
  const TRows expected = {
      {"Stav spotreby ku", std::nullopt},
      {"Popis ", "Spotreba [MB]"},
      {"Voľné MB", std::nullopt},
      {"MB nad voľné", std::nullopt},
  };
  EXPECT_EQ(Utf8Rows(ParseRychlyPage(W("<p>Stav spotreby ku</p>")).Rows), expected);
}

struct TFigureCase {
  const char* name;
  const char* cells;  // the row of "Voľné MB"
  std::optional<std::string> value;
};

class FreeMegabytes : public testing::TestWithParam<TFigureCase> {};

TEST_P(FreeMegabytes, FigureAfterCaption) {
  const auto& c = GetParam();
  const TRows rows = Utf8Rows(ParseRychlyPage(W(c.cells)).Rows);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], TRows::value_type("Voľné MB", c.value));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeMegabytes,
    testing::Values(
        TFigureCase{"Plain", "<div>Voľné MB</div></td><td><span>150</span>", "150"},
        TFigureCase{"DecimalPoint", "<div>Voľné MB</div></td><td><b>150.75</b>", "150.75"},
        // The pattern takes digits and points only: a decimal comma cuts the figure.
        TFigureCase{"DecimalCommaCut", "<div>Voľné MB</div></td><td><span>12,5</span>", "12"},
        TFigureCase{"LeadingComma", "<div>Voľné MB</div></td><td><span>,5</span>", std::nullopt},
        TFigureCase{"CellWithAttributes", "<div>Voľné MB</div></td><td class=\"v\"><span>7</span>",
                    std::nullopt},
        TFigureCase{"NoTagBeforeFigure", "<div>Voľné MB</div></td><td>7", std::nullopt},
        // The first match in the page counts.
        TFigureCase{"FirstMatchWins",
                    "<div>Voľné MB</div></td><td><i>1</i><div>Voľné MB</div></td><td><i>2</i>",
                    "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClassifyRychlyPage, RejectedSerialNumberWinsOverDateMarker) {
  struct {
    const char* page;
    TRychlyPageKind kind;
  } const cases[] = {
      {"Zadané číslo nie je korektné ... Stav spotreby ku", TRychlyPageKind::Rejected},
      {"Stav spotreby ku</td>", TRychlyPageKind::Statement},
      {"stav spotreby ku", TRychlyPageKind::Missing},
      {"", TRychlyPageKind::Missing},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyRychlyPage(W(c.page)), c.kind) << c.page;
}

}  // namespace
}  // namespace orvena
