// Every example of docs/cli.md, run as written against the demo portal: each "$ " line of a
// ```console block is a command, the lines up to the next one are its standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/portal_process.h"
#include "tests/support/process.h"

namespace orvena::test {
namespace {

namespace fs = std::filesystem;

struct TExample {
  int Line = 0;  // of the command in docs/cli.md
  std::string Command;
  std::string Out;
};

std::vector<TExample> ReadExamples(const std::string& path) {
  std::ifstream in(path);
  std::vector<TExample> examples;
  std::string line;
  bool inConsole = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!inConsole) {
      inConsole = line == "```console";
    } else if (line.rfind("```", 0) == 0) {
      inConsole = false;
    } else if (line.rfind("$ ", 0) == 0) {
      examples.push_back({number, line.substr(2), {}});
    } else if (!examples.empty()) {
      examples.back().Out += line + "\n";
    }
  }
  return examples;
}

TEST(DocsExamplesTest, EveryExampleRunsAsWrittenAgainstTheDemoPortal) {
  TPortal portal(ScenarioPath("demo"));
  // An installation pointed at the portal: the program with its orvena.conf beside it.
  TTempDir root;
  const fs::path bin = fs::path(root.Path()) / "bin";
  fs::create_directories(bin);
  fs::copy_file(ORVENA_CLI_EXE, bin / "orvena-cli");
  const std::string port = std::to_string(portal.HttpsPort());
  std::ofstream(bin / "orvena.conf")
      << "portal-host = " << portal.Host() << "\n"
      << "portal-port = " << port << "\n"
      << "ca-file = " << portal.CaFile() << "\n"
      << "resolve = " << portal.Host() << ":" << port << ":127.0.0.1\n"
      << "update-host = 127.0.0.1:" << portal.HttpPort() << "\n"
      << "settings-dir = " << root.Path() << "/settings\n";
  const std::vector<std::pair<std::string, std::optional<std::string>>> env = {
      {"PATH", bin.string() + ":" + std::getenv("PATH")},
      {"LC_ALL", "C.UTF-8"},
      {"HOME", root.Path() + "/home"},
      {"XDG_CONFIG_HOME", root.Path() + "/config"},
      {"XDG_STATE_HOME", root.Path() + "/state"},
      {"ORVENA_PASSWORD", std::nullopt},
      {"ORVENA_ID", std::nullopt},
      {"ORVENA_WEBPID", std::nullopt},
  };

  const auto examples = ReadExamples(std::string(ORVENA_SOURCE_DIR) + "/docs/cli.md");
  ASSERT_GE(examples.size(), 10u) << "no examples found in docs/cli.md";
  for (const auto& example : examples) {
    SCOPED_TRACE("docs/cli.md:" + std::to_string(example.Line) + ": " + example.Command);
    const auto r = RunProcess("bash", {"-c", "cd '" ORVENA_SOURCE_DIR "' && " + example.Command},
                              "", env, std::chrono::seconds(120));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, example.Out) << r.Err;
  }
}

}  // namespace
}  // namespace orvena::test
