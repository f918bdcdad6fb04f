// orvena-portal's command line: help and version like orvena-cli's, one error format with a
// hint, and shipped scenarios found by name beside the executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "portal/scenario_lookup.h"
#include "tests/support/portal_process.h"
#include "tests/support/process.h"
#include "tests/unit/portal/portal_client.h"

namespace orvena::test {
namespace {

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

TEST(PortalCommandLine, ExitStatusAndFirstLine) {
  struct TCase {
    std::vector<std::string> Args;
    int Exit;
    std::string Line;  // first line of standard output for 0, else of standard error
  };
  const std::string hint = " (see orvena-portal --help)";
  const TCase cases[] = {
      {{"--version"}, 0, "orvena-portal 1.6.1"},
      {{"--help"}, 0, "Usage: orvena-portal --scenario FILE|NAME [OPTIONS]"},
      {{"--https-port", "x", "-h"},
       2,
       "orvena-portal: option --https-port needs a port from 0 to 65535, got \"x\"" + hint},
      {{"--scenario", "demo", "-h"}, 0, "Usage: orvena-portal --scenario FILE|NAME [OPTIONS]"},
      {{}, 2, "orvena-portal: --scenario is required" + hint},
      {{"--bogus"}, 2, "orvena-portal: unknown option --bogus" + hint},
      {{"--bogus=1"}, 2, "orvena-portal: unknown option --bogus" + hint},
      {{"demo"}, 2, "orvena-portal: unexpected argument demo" + hint},
      {{"--scenario"}, 2, "orvena-portal: option --scenario needs a value" + hint},
      {{"--scenario=demo", "--http-port=65536"},
       2,
       "orvena-portal: option --http-port needs a port from 0 to 65535, got \"65536\"" + hint},
      {{"--scenario", "nosuch"},
       2,
       "orvena-portal: nosuch: no such file, nor a shipped scenario of that name" + hint},
      {{"--scenario", "./nosuch.json"}, 2, "orvena-portal: ./nosuch.json: cannot be read"},
  };
  for (const auto& c : cases) {
    const auto result = RunProcess(ORVENA_PORTAL_EXE, c.Args);
    const std::string shown = c.Args.empty() ? "(none)" : c.Args.front();
    EXPECT_EQ(result.ExitCode, c.Exit) << shown;
    EXPECT_EQ(FirstLine(c.Exit == 0 ? result.Out : result.Err), c.Line) << shown;
  }
  // Help lists the shipped scenarios it can find by name.
  const auto help = RunProcess(ORVENA_PORTAL_EXE, {"--help"});
  EXPECT_NE(help.Out.find(" demo "), std::string::npos) << help.Out;
}

TEST(PortalCommandLine, ShippedScenarioByName) {
  TPortal portal("demo");
  TPortalClient client(portal);
  const auto signIn = client.SignIn("demo", "demo");
  EXPECT_EQ(signIn.Status, 302);
}

TEST(ScenarioLookup, PathsAsGivenElseShippedNames) {
  namespace fs = std::filesystem;
  TTempDir dir;
  // An installation's layout: bin/ beside share/orvena/scenarios/.
  fs::create_directories(dir.Path() + "/bin");
  fs::create_directories(dir.Path() + "/share/orvena/scenarios");
  std::ofstream(dir.Path() + "/share/orvena/scenarios/demo.json") << "{}";
  std::ofstream(dir.Path() + "/local.json") << "{}";
  const std::string bin = dir.Path() + "/bin/";
  const std::string shipped =
      fs::weakly_canonical(dir.Path() + "/share/orvena/scenarios/demo.json").string();

  EXPECT_EQ(FindScenario("demo", bin), shipped);
  EXPECT_EQ(FindScenario("demo.json", bin), shipped);
  EXPECT_EQ(FindScenario("./demo.json", bin), "./demo.json");  // a path is never looked up
  EXPECT_EQ(FindScenario("other", bin), "other");
  EXPECT_EQ(FindScenario(dir.Path() + "/local.json", bin), dir.Path() + "/local.json");
  EXPECT_EQ(ShippedScenarioNames(bin), std::vector<std::string>{"demo"});
  EXPECT_TRUE(ShippedScenarioNames(dir.Path() + "/other/bin/").empty());
}

}  // namespace
}  // namespace orvena::test
