// orvena-cli check-update: the window's start-up update check, once, without a window.
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/log_entry.h"
#include "common/text.h"
#include "net/event_loop.h"
#include "net/http_thread.h"
#include "session/update_check.h"

namespace orvena::cli {
namespace {

nlohmann::ordered_json TextOrNull(bool present, const std::string& cp1250) {
  return present ? nlohmann::ordered_json(Cp1250ToUtf8(cp1250)) : nlohmann::ordered_json(nullptr);
}

}  // namespace

int RunCheckUpdate(TContext& context) {
  bool json = false;
  const auto& args = context.Args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string format;
    if (args[i] == "--format" && i + 1 < args.size())
      format = args[++i];
    else if (args[i].rfind("--format=", 0) == 0)
      format = args[i].substr(9);
    else {
      context.Err << "orvena-cli: check-update: unexpected argument \"" << args[i]
                  << "\" (usage: check-update [--format tsv|json])\n";
      return kExitNotStarted;
    }
    if (format != "tsv" && format != "json") {
      context.Err << "orvena-cli: check-update: --format takes tsv or json\n";
      return kExitNotStarted;
    }
    json = format == "json";
  }

  TEventLoop loop;
  const TNetSettings net = NetSettingsFor(context.Config);
  std::vector<TCliLogEntry> log;
  auto onLog = [&](std::string_view text, int progress, TLogKind kind) {
    log.push_back({std::time(nullptr), std::string(text), progress, kind});
    if (!json) {
      context.Out << Cp1250ToUtf8(EntryTimestamp(log.back().Time) + " - " + log.back().Text)
                  << "\n";
      context.Out.flush();
    }
  };
  TUpdateCheck check([&] { return std::make_unique<THttpThread>(loop, net); },
                     UpdateFeedUrl(context.Config), onLog, nullptr);
  check.DownLoadNewVersion();
  // The worker's own attempts and time limits end every request; the limit here only
  // guards against a worker that never reports.
  if (check.State() != TUpdateCheck::TState::Done)
    loop.RunUntil([&] { return check.State() == TUpdateCheck::TState::Done; },
                  std::chrono::minutes(10));
  check.Cancel();
  loop.WaitForWorkers(std::chrono::seconds(30));

  const TFeed& feed = check.Feed();
  const bool newer = check.Delivered() && feed.Verdict == TFeedVerdict::Newer;
  const bool judged = check.Delivered() && (newer || feed.Verdict == TFeedVerdict::NotNewer);
  if (json) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& e : log)
      entries.push_back({{"time", IsoLocalTime(e.Time)},
                         {"text", Cp1250ToUtf8(e.Text)},
                         {"progress", e.Progress},
                         {"kind", KindName(e.Kind)}});
    const nlohmann::ordered_json out = {{"log", entries},
                                        {"newer", newer},
                                        {"name", TextOrNull(newer, feed.Name)},
                                        {"version", TextOrNull(newer, feed.Version)},
                                        {"url", TextOrNull(newer, feed.Url)}};
    context.Out << out.dump(2) << "\n";
  }
  return judged ? kExitOk : kExitFailed;
}

}  // namespace orvena::cli
