// Scenario files: a broken one is refused with a message that names the problem, and every
// shipped one loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "portal/scenario.h"
#include "tests/support/process.h"

namespace orvena::test {
namespace {

TEST(ScenarioFile, ProblemsAreNamed) {
  struct TCase {
    const char* Json;
    const char* Message;
  };
  const TCase cases[] = {
      {R"({"accounts": [)", "not valid JSON"},
      {R"({"acounts": []})", R"(scenario: unknown key "acounts")"},
      {R"({"accounts": [{"userName": "a"}]})", R"(accounts[0]: missing "password")"},
      {R"({"accounts": [{"userName": "a", "password": 5}]})",
       "accounts[0].password: must be a string"},
      {R"({"accounts": [{"userName": "a", "password": "b"}, {"userName": "a", "password": "c"}]})",
       "accounts[1].userName: repeats an earlier account"},
      {R"({"accounts": [{"userName": "a", "password": "b", "selected": 2, "contracts": [{"number": "1"}]}]})",
       "accounts[0].selected: names contract 2 of 1"},
      {R"({"accounts": [{"userName": "a", "password": "b", "contracts": [{"number": "1",
           "rows": [["x", {"td": "y", "th": "z"}]]}]}]})",
       "accounts[0].contracts[0].rows[0][1]: needs exactly one of"},
      {R"({"accounts": [{"userName": "a", "password": "b", "id": {"code": "1", "wrong": "loud"}}]})",
       R"(accounts[0].id.wrong: must be "marker" or "plain")"},
      {R"({"accounts": [{"userName": "a", "password": "b", "invoices": {"entries": []}}]})",
       R"(accounts[0].invoices: missing "rootnode")"},
      {R"({"charset": "latin2"})", R"(charset: must be "windows-1250", "utf-8" or "none")"},
      {R"({"faults": [{"page": "usgae", "status": 500}]})",
       R"(faults[0].page: unknown page "usgae")"},
      {R"({"faults": [{"page": "usage", "status": 500, "times": "2"}]})",
       "faults[0].times: must be a whole number"},
      {R"({"faults": [{"page": "usage", "status": 700}]})",
       "faults[0].status: must be from 100 to 599"},
      {R"({"faults": [{"page": "usage"}]})", "faults[0]: says no fault"},
      {R"({"faults": [{"page": "usage", "refresh": "sometimes"}]})", "faults[0].refresh: must be"},
      {R"({"feed": {"name": "Orvena"}})", R"(feed: missing "id")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Json);
    const auto result = ParseScenario(c.Json);
    EXPECT_FALSE(result.Scenario);
    EXPECT_NE(result.Error.find(c.Message), std::string::npos) << result.Error;
  }
}

TEST(ScenarioFile, PortalRefusesABrokenScenarioAtStart) {
  TTempDir dir;
  const auto path = dir.Path() + "/broken.json";
  std::ofstream(path) << R"({"faults": [{"page": "usgae", "drop": true}]})";
  const auto broken = RunProcess(ORVENA_PORTAL_EXE, {"--scenario", path, "--https-port", "0"});
  EXPECT_EQ(broken.ExitCode, 2);
  EXPECT_NE(broken.Err.find(path + ": faults[0].page: unknown page \"usgae\""), std::string::npos)
      << broken.Err;
  EXPECT_EQ(broken.Out, "");

  const auto missing = RunProcess(ORVENA_PORTAL_EXE, {"--scenario", dir.Path() + "/none.json"});
  EXPECT_EQ(missing.ExitCode, 2);
  EXPECT_NE(missing.Err.find("none.json: cannot be read"), std::string::npos) << missing.Err;

  const auto noScenario = RunProcess(ORVENA_PORTAL_EXE, {"--https-port", "0"});
  EXPECT_EQ(noScenario.ExitCode, 2);
  EXPECT_NE(noScenario.Err.find("--scenario is required"), std::string::npos);
}

TEST(ScenarioFile, EveryShippedScenarioLoads) {
  int count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ORVENA_SOURCE_DIR) + "/portal/scenarios")) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().string());
    const auto result = LoadScenario(entry.path().string());
    EXPECT_TRUE(result.Scenario) << result.Error;
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace orvena::test
