// Where "-o" puts the traffic log: beside the program when it may write there, else in the
// user's state folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "net/http_thread.h"
#include "tests/support/scoped_env.h"

namespace orvena {
namespace {

using orvena::test::TScopedEnv;

namespace fs = std::filesystem;

TEST(TrafficLogFolder, BesideTheProgramWhenWritableElseTheStateFolder) {
  const fs::path dir = fs::temp_directory_path() / ("orvena-logs-" + std::to_string(::getpid()));
  fs::create_directories(dir / "program");
  const std::string program = (dir / "program").string() + "/";
  // A folder nobody may make "logs/" in, root included: /proc.
  const std::string installed = "/proc/";
  struct TCase {
    std::string AppFolder;
    const char* Xdg;
    const char* Home;
    std::string Expected;
  } cases[] = {
      {program, "/x/state", "/home/anna", program},
      {installed, "/x/state", "/home/anna", "/x/state/Orvena/"},
      {installed, nullptr, "/home/anna", "/home/anna/.local/state/Orvena/"},
      {installed, "relative/state", "/home/anna", "/home/anna/.local/state/Orvena/"},
  };
  for (const auto& c : cases) {
    TScopedEnv xdg("XDG_STATE_HOME", c.Xdg), home("HOME", c.Home);
    EXPECT_EQ(TrafficLogFolder(c.AppFolder), c.Expected) << c.AppFolder << " " << c.Xdg;
  }
  // A "logs" that is no folder is not written into either.
  fs::remove(dir / "program" / "logs");
  std::ofstream((dir / "program" / "logs").string()) << "x";
  TScopedEnv xdg("XDG_STATE_HOME", "/x/state");
  EXPECT_EQ(TrafficLogFolder(program), "/x/state/Orvena/");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvena
