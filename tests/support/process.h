// Running programs from tests: a child process with its input, output, environment and a
// time limit, and a temporary folder that goes away with its contents.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvena::test {

struct TProcessResult {
  int ExitCode = -1;  // -1 when killed after the time limit or by a signal
  std::string Out, Err;
  long PeakKiB = 0;  // the most memory the process held at once (its peak resident set)
};

// Runs exe with args (no shell), feeding stdinText then closing stdin; env entries are added to the
// environment (value std::nullopt = removed). Kills it after the timeout (ExitCode -1).
TProcessResult RunProcess(
    const std::string& exe, const std::vector<std::string>& args, const std::string& stdinText = {},
    const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {},
    std::chrono::seconds timeout = std::chrono::seconds(120));

// A fresh folder under the system's temporary folder, removed with its contents.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return Path_; }

 private:
  std::string Path_;
};

}  // namespace orvena::test
