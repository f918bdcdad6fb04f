// Running `orvena-cli download --format json` against orvena-portal, for the download tests.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/portal_process.h"
#include "tests/support/process.h"

namespace orvena::test {

struct TDownloadRun {
  int Exit = -1;
  nlohmann::json Out;  // the JSON document (null when standard output held none)
  std::string Stdout, Err;
};

// One log entry as compared in tests: text, progress, kind.
using TEntry = std::tuple<std::string, int, std::string>;

inline std::vector<TEntry> Entries(const nlohmann::json& out) {
  std::vector<TEntry> entries;
  if (!out.is_object()) return entries;
  for (const auto& e : out["log"])
    entries.emplace_back(e["text"].get<std::string>(), e["progress"].get<int>(),
                         e["kind"].get<std::string>());
  return entries;
}

// Runs orvena-cli with the given global options and download arguments (plus
// "--format json" unless tsv is asked for), in its own settings folder, under `locale`
// (C number conventions by default, whatever the machine's locale).
inline TDownloadRun Download(
    const std::vector<std::string>& globalArgs, const std::vector<std::string>& downloadArgs,
    const std::optional<std::string>& password, const std::string& stdinText = {}, bool json = true,
    const std::string& locale = "C.UTF-8",
    const std::vector<std::pair<std::string, std::string>>& extraEnv = {}) {
  TTempDir settings;
  std::vector<std::string> args = globalArgs;
  args.insert(args.end(), {"--settings-dir", settings.Path(), "download"});
  args.insert(args.end(), downloadArgs.begin(), downloadArgs.end());
  if (json) args.insert(args.end(), {"--format", "json"});
  std::vector<std::pair<std::string, std::optional<std::string>>> env = {
      {"ORVENA_PASSWORD", password},
      {"ORVENA_ID", std::nullopt},
      {"ORVENA_WEBPID", std::nullopt},
      {"LC_ALL", locale}};
  for (const auto& [name, value] : extraEnv) env.emplace_back(name, value);
  const TProcessResult r = RunProcess(ORVENA_CLI_EXE, args, stdinText, env);
  TDownloadRun run{r.ExitCode, nullptr, r.Out, r.Err};
  if (json && !r.Out.empty()) run.Out = nlohmann::json::parse(r.Out, nullptr, false);
  return run;
}

// Rows of a statement as (caption, values...) lists, for compact comparisons.
inline std::vector<std::vector<std::string>> Rows(const nlohmann::json& rows) {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : rows) {
    std::vector<std::string> r{row["caption"].get<std::string>()};
    for (const auto& v : row["values"]) r.push_back(v.get<std::string>());
    out.push_back(std::move(r));
  }
  return out;
}

// A loopback port that nothing listens on (bound once, then released).
inline int ClosedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace orvena::test
