// orvena-cli check-update against the feed that orvena-portal serves over plain HTTP.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/portal_process.h"
#include "tests/support/process.h"

namespace orvena {
namespace {

using test::RunProcess;
using test::TPortal;
using test::TProcessResult;

// Runs check-update as a child process against a local portal and checks what it reports about
// newer versions. The parameterised test takes a scenario and the expected verdict from a table,
// passes the portal's address on through ClientArgs, compares the JSON log and result, and then
// looks in the portal's request log for the feed. The other tests cover the tab-separated output,
// a server that is gone and a refused format. RunCheckUpdate puts global options before the
// command and the command's own options after it, with a limit of 120 seconds.
TProcessResult RunCheckUpdate(std::vector<std::string> globalArgs,
                              const std::vector<std::string>& args) {
  globalArgs.push_back("check-update");
  globalArgs.insert(globalArgs.end(), args.begin(), args.end());
  return RunProcess(ORVENA_CLI_EXE, globalArgs, {}, {}, std::chrono::seconds(120));
}

// Label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct TFeedCase {
  const char* Label;
  const char* Scenario;
  bool Newer;
  const char* Verdict;  // the second log entry
  const char* Kind;
};

class CheckUpdate : public testing::TestWithParam<TFeedCase> {};

TEST_P(CheckUpdate, ReportsThePortalsFeedAsJson) {
  const TFeedCase& c = GetParam();
  TPortal portal(test::ScenarioPath(c.Scenario));
  const TProcessResult r = RunCheckUpdate(portal.ClientArgs(), {"--format", "json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto out = nlohmann::json::parse(r.Out);

  // The count is asserted before the entries are used by index.
  ASSERT_EQ(out["log"].size(), 2u) << r.Out;
  EXPECT_EQ(out["log"][0]["text"], "Kontrola aktualizácií ...");
  EXPECT_EQ(out["log"][0]["kind"], "info");
  EXPECT_EQ(out["log"][1]["text"], c.Verdict);
  EXPECT_EQ(out["log"][1]["kind"], c.Kind);
  for (const auto& entry : out["log"]) {
    // The time cannot be known in advance, so only its form is checked: 2026-01-05T09:07:03 fits.
    EXPECT_EQ(entry["progress"], -1);
    EXPECT_TRUE(std::regex_match(entry["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
  }
  EXPECT_EQ(out["newer"], c.Newer);
  if (c.Newer) {
    EXPECT_EQ(out["name"], "Orvena");
    EXPECT_EQ(out["version"], "1.7.0");
    EXPECT_EQ(out["url"], "http://127.0.0.1/orvena/download.html");
  } else {
    // Without a newer version the three fields are present as null, not as empty strings.
    EXPECT_TRUE(out["name"].is_null() && out["version"].is_null() && out["url"].is_null());
  }
  // Shows that the verdict rests on a request to this portal.
  EXPECT_NE(portal.RequestLog().find("/update/orvena.xml"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, CheckUpdate,
    testing::Values(TFeedCase{"Newer", "feed-newer", true,
                              "Bola nájdená novšia verzia programu (Orvena 1.7.0)", "success"},
                    TFeedCase{"SameBuild", "demo", false,
                              "Nebola nájdená žiadna novšia verzia programu", "success"}),
    [](const auto& info) { return std::string(info.param.Label); });

// The log goes to standard error as it is written, like download's; standard output holds
// the result only.
TEST(CheckUpdateText, LogOnStandardErrorResultOnStandardOutput) {
  TPortal portal(test::ScenarioPath("feed-newer"));
  const TProcessResult r = RunCheckUpdate(portal.ClientArgs(), {});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "newer\tname\tversion\turl\n"
            "1\tOrvena\t1.7.0\thttp://127.0.0.1/orvena/download.html\n");
  // Day, month and hour may have one digit, as in 5.3.2026 9:07:01 - text. Group 1 is the text
  // after the dash.
  const std::regex entry(R"(\d\d?\.\d\d?\.\d{4} \d\d?:\d\d:\d\d - (.*))");
  std::vector<std::string> texts;
  std::size_t start = 0;
  // end is the next line break and start moves one past it, so "a\nb\n" gives a and b.
  for (std::size_t end; (end = r.Err.find('\n', start)) != std::string::npos; start = end + 1) {
    std::smatch m;
    const std::string line = r.Err.substr(start, end - start);
    ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
    texts.push_back(m[1]);
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Kontrola aktualizácií ...",
                                      "Bola nájdená novšia verzia programu (Orvena 1.7.0)"}));

  TPortal same(test::ScenarioPath("demo"));
  const TProcessResult none = RunCheckUpdate(same.ClientArgs(), {"--format=tsv"});
  EXPECT_EQ(none.ExitCode, 0) << none.Err;
  // The empty fields keep their tabs, so the row still has four columns.
  EXPECT_EQ(none.Out, "newer\tname\tversion\turl\n0\t\t\t\n");
}

TEST(CheckUpdateText, UnreachableServerFailsWithTheConnectionError) {
  std::string host;
  {
    // Started only to learn a port. The portal ends with this block, so the request below finds
    // nobody listening there.
    TPortal gone(test::ScenarioPath("demo"));
    host = "127.0.0.1:" + std::to_string(gone.HttpPort());
  }
  const TProcessResult r = RunCheckUpdate({"--update-host", host}, {"--format", "json"});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;  // no verdict
  const auto out = nlohmann::json::parse(r.Out);
  ASSERT_EQ(out["log"].size(), 2u);
  EXPECT_EQ(out["log"][1]["kind"], "error");
  // rfind from position 0 can match only at the very start, so 0 means that the text begins this
  // way. The rest is the system's own wording and is not compared.
  EXPECT_EQ(
      out["log"][1]["text"].get<std::string>().rfind("Chyba v spojení so serverom (Error: ", 0),
      0u);
  EXPECT_EQ(out["newer"], false);
}

TEST(CheckUpdateText, RefusesAnUnknownFormat) {
  const TProcessResult r = RunCheckUpdate({"--update-host", "127.0.0.1:9"}, {"--format", "xml"});
  // A failed connection ends with 1, as in the test above, so 2 shows that the format was the
  // reason.
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_TRUE(r.Out.empty());
}

}  // namespace
}  // namespace orvena
