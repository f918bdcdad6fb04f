// orvena-cli check-update: the window's start-up update check, once, without a window.
#include <CLI/CLI.hpp>
#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/log_entry.h"
#include "cli/rows_output.h"
#include "common/text.h"
#include "net/event_loop.h"
#include "net/http_thread.h"
#include "session/update_check.h"

namespace orvena::cli {
namespace {

TJson TextOrNull(bool present, const std::string& cp1250) {
  return present ? TJson(Cp1250ToUtf8(cp1250)) : TJson(nullptr);
}

class TCheckUpdateCommand final : public TCommand {
 public:
  CLI::App* Define(CLI::App& parent) override {
    CLI::App* app = parent.add_subcommand(
        "check-update",
        "Raz skontroluje, či je k dispozícii novšia verzia. Tak to robí okno pri štarte.\n"
        "Záznam priebehu ide na štandardný chybový výstup, výsledok na štandardný výstup:\n"
        "tsv riadok hlavičky \"newer name version url\" a riadok hodnôt, json jeden objekt.");
    SetSynopsis(*app, "orvena-cli check-update [--format tsv|json]");
    AddFormatOption(*app, format_);
    app->footer(
        "Návratový kód: 0 informácia o verzii bola prečítaná (novšia verzia aj žiadna),\n"
        "1 nebola (server neodpovedal alebo jeho odpoveď nehovorí nič o verzii).\n"
        "Globálne voľby (pred príkazom aj za ním): orvena-cli --help.");
    return app;
  }

  int Run(TContext& context) override {
    if (!PassesStartChecks(context)) return kExitNotStarted;
    const std::string url = UpdateFeedUrl(context.Config);
    AnnounceTrafficLog(context, url);
    TEventLoop loop;
    const TNetSettings net = NetSettingsFor(context.Config);
    std::vector<TCliLogEntry> log;
    auto onLog = [&](std::string_view text, int progress, TLogKind kind) {
      log.push_back({std::time(nullptr), std::string(text), progress, kind});
      context.Err << EntryTimestamp(log.back().Time) << " - " << Cp1250ToUtf8(text) << std::endl;
    };
    TUpdateCheck check([&] { return std::make_unique<THttpThread>(loop, net); }, url, onLog,
                       nullptr);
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
    if (format_ == "json") {
      TJson entries = TJson::array();
      for (const auto& e : log)
        entries.push_back({{"time", IsoLocalTime(e.Time)},
                           {"text", Cp1250ToUtf8(e.Text)},
                           {"progress", e.Progress},
                           {"kind", KindName(e.Kind)}});
      const TJson out = {{"log", entries},
                         {"newer", newer},
                         {"name", TextOrNull(newer, feed.Name)},
                         {"version", TextOrNull(newer, feed.Version)},
                         {"url", TextOrNull(newer, feed.Url)}};
      context.Out << out.dump(2) << "\n";
    } else {
      context.Out << "newer\tname\tversion\turl\n" << (newer ? "1" : "0");
      for (const std::string* field : {&feed.Name, &feed.Version, &feed.Url})
        context.Out << '\t' << (newer ? Cp1250ToUtf8(*field) : std::string());
      context.Out << '\n';
    }
    context.Out.flush();
    return judged ? kExitOk : kExitFailed;
  }

 private:
  std::string format_ = "tsv";
};

}  // namespace

std::unique_ptr<TCommand> NewCheckUpdateCommand() {
  return std::make_unique<TCheckUpdateCommand>();
}

}  // namespace orvena::cli
