#include "common/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orvena {
namespace {

TEST(Regex, SearchesFromOneBasedPositionsWithNumberedGroups) {
  const TRegex re("<(td|th)>([^<]*)</(td|th)>");
  const std::string page = "<td>a</td><th>b</th>";
  auto m = re.Search(page);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Position(), 1u);
  EXPECT_EQ(m->LastPosition(), 10u);
  EXPECT_EQ(m->Group(2), "a");
  EXPECT_EQ(m->GroupLastPosition(3), 9u);  // the "d" of the closing "td"
  // Restarting at the last character of the previous match still finds the next cell.
  m = re.Search(page, m->LastPosition());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Position(), 11u);
  EXPECT_EQ(m->Group(1), "th");
  EXPECT_FALSE(re.Search(page, m->LastPosition()));
  EXPECT_FALSE(re.Search(page, 0));
  EXPECT_FALSE(re.Search(page, page.size() + 2));
}

TEST(Regex, UnsetGroupsAreEmptyAndCaseFoldingIsOptional) {
  const TRegex re("a(x)?(b)");
  const auto m = re.Search("zab");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->Matched(1));
  EXPECT_EQ(m->Group(1), "");
  EXPECT_EQ(m->Group(2), "b");
  EXPECT_EQ(m->GroupCount(), 2);
  EXPECT_EQ(m->Group(7), "");

  EXPECT_FALSE(TRegex("http-equiv").Search("HTTP-EQUIV"));
  EXPECT_TRUE(TRegex("http-equiv", true).Search("HTTP-EQUIV"));
}

TEST(Regex, MatchesWindows1250BytesAndReportsBadPatterns) {
  const TRegex re("Vo\xBEn\xE9 MB</div>([0-9.]+)");
  const auto m = re.Search("x Vo\xBEn\xE9 MB</div>12.5<");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Group(1), "12.5");
  // A dot does not match a line break without options.
  EXPECT_FALSE(TRegex("a.b").Search("a\nb"));

  const TRegex bad("(unclosed");
  EXPECT_FALSE(bad.Valid());
  EXPECT_FALSE(bad.Error().empty());
  EXPECT_FALSE(bad.Search("(unclosed"));
}

TEST(Regex, MatchAtChecksOnePositionWithinTheTextHandedIn) {
  const TRegex re("<t(d|h)>([^<]+)<", true);
  const std::string page = "x<TD>ab<td>cd</td>";
  const auto m = re.MatchAt(page, 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Position(), 2u);
  EXPECT_EQ(m->Group(2), "ab");
  EXPECT_FALSE(re.MatchAt(page, 1));  // a search would find the cell at 2
  EXPECT_FALSE(re.MatchAt(page, 3));
  EXPECT_EQ(re.MatchAt(page, 8)->Group(2), "cd");
  // A prefix of the page bounds the match, and its positions stay those of the page.
  EXPECT_FALSE(re.MatchAt(std::string_view(page).substr(0, 13), 8));
  EXPECT_EQ(re.MatchAt(std::string_view(page).substr(0, 14), 8)->LastPosition(), 14u);
  // The caller's limit holds here too.
  EXPECT_TRUE(re.MatchAt(page, 2, {.MatchLimit = 1}).Failed());
}

TEST(Regex, AFailedSearchIsReportedNotTakenForNoMatch) {
  // Nested quantifiers over a run that nothing can end: backtracking that the library's match
  // limit stops.
  const TRegex re("(a+)+[bc]");
  const auto failed = re.Search(std::string(40, 'a'));
  EXPECT_FALSE(failed);
  EXPECT_TRUE(failed.Failed());
  EXPECT_NE(failed.Error().find("limit"), std::string::npos) << failed.Error();
  EXPECT_FALSE(re.Search("xyz").Failed());
  EXPECT_TRUE(re.Search("aab"));

  // A tighter limit of the caller's stops an ordinary search; no limit given, it matches.
  const TRegex cell("<td>([^<]+)</td>");
  EXPECT_TRUE(cell.Search("<td>1</td>", 1, {.MatchLimit = 1}).Failed());
  EXPECT_EQ(cell.Search("<td>1</td>", 1, {.MatchLimit = 1000})->Group(1), "1");
  EXPECT_EQ(cell.Search("<td>1</td>")->Group(1), "1");
}

// A pattern runs in the interpreter until it has read enough text, then as machine code:
// the matches are the same either way, also while several threads make it switch.
TEST(Regex, FindsTheSameMatchesBeforeAndAfterItIsMadeMachineCode) {
  const TRegex cell("<td>([^<]+)</td>");
  std::string page;
  for (int i = 0; i < 4000; ++i) page += "<tr><td>" + std::to_string(i) + "</td></tr>";
  const std::string shortPage = "x<td>7</td><td>8</td>";
  const auto cellsOf = [&](const std::string& text) {
    std::vector<std::string> found;
    for (auto m = cell.Search(text); m; m = cell.Search(text, m->LastPosition()))
      found.emplace_back(m->Group(1));
    return found;
  };
  const std::vector<std::string> shortCells{"7", "8"};
  EXPECT_EQ(cellsOf(shortPage), shortCells);  // interpreted
  EXPECT_EQ(cell.MatchAt(shortPage, 2)->Group(1), "7");

  std::vector<std::vector<std::string>> perThread(4);
  std::vector<std::thread> threads;
  for (auto& found : perThread) threads.emplace_back([&] { found = cellsOf(page); });
  for (auto& thread : threads) thread.join();
  for (const auto& found : perThread) {
    ASSERT_EQ(found.size(), 4000u);
    EXPECT_EQ(found.front(), "0");
    EXPECT_EQ(found.back(), "3999");
  }
  EXPECT_EQ(cellsOf(shortPage), shortCells);
  EXPECT_EQ(cell.MatchAt(shortPage, 2)->Group(1), "7");
  // A caller's limit still counts as the interpreter counts it.
  EXPECT_TRUE(cell.Search(shortPage, 1, {.MatchLimit = 1}).Failed());
}

}  // namespace
}  // namespace orvena
