// A scenario whose figures fall from one sign-in to the next: the numbers and dates of each
// day, and the series scenario as the portal serves it.
#include <gtest/gtest.h>

#include "common/text.h"
#include "portal/scenario.h"
#include "portal/series.h"
#include "tests/support/portal_process.h"
#include "tests/unit/portal/portal_client.h"

namespace orvena::test {
namespace {

TEST(PortalSeries, NumbersFallInTheirOwnWriting) {
  struct TCase {
    const char* text;  // UTF-8
    double by;
    const char* lowered;
  };
  const TCase cases[] = {
      {"8 192,0 MB", 380.5, "7 811,5 MB"},
      {"8\u00A0192,0\u00A0MB", 1000, "7\u00A0192,0\u00A0MB"},
      {"150 min", 12, "138 min"},
      {"2048.0", 64.25, "1983.8"},  // rounded to the decimals the text has
      {"20", 25, "0"},              // never below zero
      {"9 870 MB", 8870, "1 000 MB"},
      {"Neobmedzene", 5, "Neobmedzene"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Cp1250ToUtf8(LoweredNumber(Utf8ToCp1250(c.text), c.by)), c.lowered) << c.text;
  EXPECT_EQ(LaterDate("16.12.2026 06:00", 16), "01.01.2027 06:00");
  EXPECT_EQ(LaterDate("28.02.2027", 1), "01.03.2027");
  EXPECT_EQ(LaterDate("no date", 3), "no date");
}

TEST(PortalSeries, ScenarioKeysAreChecked) {
  const auto parse = [](const char* cell) {
    return ParseScenario(std::string(R"({"accounts": [{"userName": "a", "password": "b",
        "series": {"stepDays": 2}, "contracts": [{"number": "1", "rows": [["x", )") +
                         cell + "]]}]}]}")
        .Error;
  };
  EXPECT_EQ(parse(R"({"td": "5 MB", "fallsBy": 1.5})"), "");
  EXPECT_EQ(parse(R"({"td": "5 MB", "fallsBy": -1})"),
            "accounts[0].contracts[0].rows[0][1].fallsBy: must be a number from 0 up");
  EXPECT_EQ(parse(R"({"raw": "<td>5</td>", "fallsBy": 1})"),
            R"(accounts[0].contracts[0].rows[0][1]: "div" and "fallsBy" do not go with "raw")");
  const auto scenario = ParseScenario(R"({"accounts": [{"userName": "a", "password": "b",
      "series": {}, "dataDevice": {"sn": "1", "freeMB": "10", "freeMBFallsBy": "2.5"}}]})");
  ASSERT_TRUE(scenario.Scenario) << scenario.Error;
  const TAccount& account = scenario.Scenario->Accounts[0];
  EXPECT_EQ(account.SeriesStepDays, 1);
  EXPECT_EQ(SeriesDay(account, 2).DataDevice->FreeMB, "5");
}

// Each sign-in of the account is the next day: the third one shows the figures of 18.12.2026,
// on every statement page, however often a page is fetched within that sign-in.
TEST(PortalSeries, EachSignInIsTheNextDay) {
  TPortal portal(ScenarioPath("series"));
  for (int day = 0; day < 3; ++day) {
    TPortalClient client(portal);
    ASSERT_EQ(client.SignIn("demo", "demo").Status, 302);
    for (int fetch = 0; fetch < 2; ++fetch) {
      const std::string usage = Cp1250ToUtf8(client.Get(UsageTarget()).Body);
      const std::string date = std::to_string(16 + day) + ".12.2026 06:00";
      EXPECT_NE(usage.find(date), std::string::npos) << day;
      const char* data[] = {"8 192,0 MB", "7 811,5 MB", "7 431,0 MB"};
      EXPECT_NE(usage.find(data[day]), std::string::npos) << day;
      const char* minutes[] = {">150 min<", ">146 min<", ">142 min<"};
      EXPECT_NE(usage.find(minutes[day]), std::string::npos) << day;
      EXPECT_NE(usage.find(">143<"), std::string::npos) << day;  // SMS stay as they are
    }
    const std::string fast =
        client.Post(FastTarget(), "id=ZTE0012345&imageField.x=0&imageField.y=18").Body;
    const char* free[] = {"2048.0", "1983.8", "1919.5"};
    EXPECT_NE(fast.find(std::string(">") + free[day] + "<"), std::string::npos) << day;
  }
  // A wrong password is no sign-in and no day.
  TPortalClient wrong(portal);
  wrong.SignIn("demo", "nope");
  TPortalClient fourth(portal);
  ASSERT_EQ(fourth.SignIn("demo", "demo").Status, 302);
  EXPECT_NE(Cp1250ToUtf8(fourth.Get(UsageTarget()).Body).find("19.12.2026"), std::string::npos);
}

}  // namespace
}  // namespace orvena::test
