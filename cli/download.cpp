// orvena-cli download: one download session, as the window's download button runs it.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "accounts/accounts_file.h"
#include "cli/commands.h"
#include "cli/download_host.h"
#include "cli/download_prompt.h"
#include "cli/rows_output.h"
#include "common/settings_folder.h"
#include "common/text.h"
#include "net/event_loop.h"
#include "net/http_thread.h"
#include "session/copy_text.h"
#include "session/session.h"

namespace orvena::cli {

namespace {

// Set by the SIGINT handler; a loop timer turns it into the cancel press.
std::atomic<bool> gInterrupted{false};

void OnInterrupt(int) {
  gInterrupted = true;
}

// Installs the Ctrl+C handler for the session's lifetime.
class TInterruptGuard {
 public:
  TInterruptGuard() {
    gInterrupted = false;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved_);
  }
  ~TInterruptGuard() { sigaction(SIGINT, &saved_, nullptr); }
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;

 private:
  struct sigaction saved_ {};
};

struct TDownloadArgs {
  std::optional<std::string> Account;  // --account (UTF-8)
  std::optional<std::string> Login;    // --login (UTF-8)
  bool Usage = false, Invoices = false, Fast = false, NoWebPID = false;
  std::optional<std::string> Sn, Id, WebPID;
  std::string Format = "tsv";
  std::string Error;
};

TDownloadArgs ParseArgs(const std::vector<std::string>& args) {
  TDownloadArgs a;
  bool loginOnly = false;  // an option of the --login form was given
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        a.Error = arg + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    if (arg == "--account") {
      a.Account = value();
    } else if (arg == "--login") {
      a.Login = value();
    } else if (arg == "--format") {
      if (auto v = value()) a.Format = *v;
    } else if (arg == "--usage") {
      a.Usage = loginOnly = true;
    } else if (arg == "--invoices") {
      a.Invoices = loginOnly = true;
    } else if (arg == "--fast") {
      a.Fast = loginOnly = true;
    } else if (arg == "--no-webpid") {
      a.NoWebPID = loginOnly = true;
    } else if (arg == "--sn") {
      a.Sn = value();
      loginOnly = true;
    } else if (arg == "--id") {
      a.Id = value();
      loginOnly = true;
    } else if (arg == "--webpid") {
      a.WebPID = value();
      loginOnly = true;
    } else {
      a.Error = "unknown argument \"" + arg + "\"";
    }
    if (!a.Error.empty()) return a;
  }
  if (a.Format != "tsv" && a.Format != "json")
    a.Error = "--format takes tsv or json, not \"" + a.Format + "\"";
  else if (a.Account && a.Login)
    a.Error = "--account and --login cannot be used together";
  else if (loginOnly && !a.Login)
    a.Error = "--usage, --invoices, --fast, --sn, --id, --webpid and --no-webpid need --login";
  else if (a.Login && !a.Usage && !a.Invoices && !a.Fast)
    a.Error = "--login needs at least one of --usage, --invoices and --fast";
  else if (a.Login && a.Login->empty())
    a.Error = "--login needs a login name";
  return a;
}

// The account of the session: from the command line, or the stored one. Error: why not;
// warning: what the reading of a damaged settings file says.
std::optional<TKonto> ResolveAccount(const TConfig& config, const TDownloadArgs& args,
                                     std::string& error, std::string& warning) {
  if (args.Login) {
    TKonto k;
    k.Login = Utf8ToCp1250(*args.Login);
    k.Orvena = args.Usage;
    k.Faktury = args.Invoices;
    k.Rychly = args.Fast;
    k.NoWebPID = args.NoWebPID;
    if (args.Sn) k.SN = Utf8ToCp1250(*args.Sn);
    if (args.Id) k.ID = Utf8ToCp1250(*args.Id);
    if (args.WebPID) k.WebPID = Utf8ToCp1250(*args.WebPID);
    return k;
  }
  const TSettingsFolder folder = GetSettingsFolder(config);
  if (!folder.Ok()) {
    error = Cp1250ToUtf8(folder.Error);
    return std::nullopt;
  }
  const TAccountsFile file = LoadAccounts(SettingsFileName(folder));
  if (file.Load.State == TSettingsState::Unreadable) {
    error = Cp1250ToUtf8(SettingsStateText(file.Load));
    return std::nullopt;
  }
  warning = Cp1250ToUtf8(SettingsStateText(file.Load));
  const std::string login = args.Account ? Utf8ToCp1250(*args.Account) : std::string();
  auto konto = FindDownloadAccount(file, login);
  if (!konto)
    error = args.Account ? "no stored account \"" + *args.Account + "\""
                         : std::string("no stored account; add one with \"accounts add\"");
  return konto;
}

// Keys in the order of the documented shape.
nlohmann::ordered_json JsonOutput(TCliHost& host, const TSession& session) {
  using nlohmann::ordered_json;
  ordered_json log = ordered_json::array();
  for (const auto& entry : host.Log())
    log.push_back({{"time", IsoLocalTime(entry.Time)},
                   {"text", Cp1250ToUtf8(entry.Text)},
                   {"progress", entry.Progress},
                   {"kind", KindName(entry.Kind)}});
  ordered_json out = {{"log", log}, {"usage", nullptr}, {"fast", nullptr}, {"invoices", nullptr}};
  if (host.TabShown(TStatementView::Vypis)) {
    ordered_json contracts = ordered_json::array();
    for (int i = 0; i < static_cast<int>(host.Contracts().size()); ++i) {
      const TUsageTable* table = session.ContractTable(i);
      contracts.push_back(
          {{"contract", TextToJson(host.Contracts()[static_cast<std::size_t>(i)])},
           {"rows", table ? ordered_json(RowsToJson(*table)) : ordered_json::array()}});
    }
    out["usage"] = {{"rows", RowsToJson(host.Rows(TStatementView::Vypis))},
                    {"contracts", contracts}};
  }
  if (host.TabShown(TStatementView::Rychly))
    out["fast"] = {{"rows", RowsToJson(host.Rows(TStatementView::Rychly))}};
  if (host.TabShown(TStatementView::Faktury))
    out["invoices"] = {{"rows", RowsToJson(host.Rows(TStatementView::Faktury))}};
  return out;
}

void WriteTsv(std::ostream& out, TCliHost& host, const TSession& session) {
  // Tab order of the window: usage, fast internet, invoices.
  for (const TStatementView view :
       {TStatementView::Vypis, TStatementView::Rychly, TStatementView::Faktury}) {
    if (!host.TabShown(view)) continue;
    const std::string caption(TabCaption(view));
    if (view == TStatementView::Vypis && !host.Contracts().empty()) {
      for (int i = 0; i < static_cast<int>(host.Contracts().size()); ++i) {
        const TUsageTable* table = session.ContractTable(i);
        WriteTsvBlock(out, caption + " - " + host.Contracts()[static_cast<std::size_t>(i)], view,
                      table ? ToViewRows(*table) : std::vector<TViewRow>{});
      }
      continue;
    }
    WriteTsvBlock(out, caption, view, host.Rows(view));
  }
}

}  // namespace

int RunDownload(TContext& context) {
  const TDownloadArgs args = ParseArgs(context.Args);
  if (!args.Error.empty()) {
    context.Err << "orvena-cli download: " << args.Error << "\n";
    return kExitNotStarted;
  }
  std::string error;
  std::string warning;
  std::optional<TKonto> account = ResolveAccount(context.Config, args, error, warning);
  if (!warning.empty()) context.Err << "orvena-cli download: " << warning << "\n";
  if (!account) {
    context.Err << "orvena-cli download: " << error << "\n";
    return kExitNotStarted;
  }
  // The password: the stored one, else the environment, else the session's prompt.
  if (account->Pass.empty())
    if (const char* password = std::getenv("ORVENA_PASSWORD"))
      account->Pass = Utf8ToCp1250(password);

  TEventLoop loop;
  TCliHost host(loop, context.Err, std::move(*account),
                [&context](std::string_view caption, std::string_view prompt, bool secret) {
                  return ReadPromptAnswer(context.In, context.Err, caption, prompt, secret);
                });
  const TNetSettings net = NetSettingsFor(context.Config);
  TSession session(host, context.Config,
                   [&loop, &net] { return std::make_unique<THttpThread>(loop, net); });
  host.Attach(session);
  host.KeepHistory(context.Config);

  TInterruptGuard interrupt;
  session.bStiahnutClick();
  if (!host.Started()) return kExitNotStarted;  // a start check said why

  // Ctrl+C presses Cancel while the session is busy; afterwards it stops what is left.
  std::uint64_t watch = 0;
  std::function<void()> watchInterrupt = [&] {
    if (gInterrupted.exchange(false)) {
      if (session.Busy())
        session.bStiahnutClick();
      else
        session.CancelAll();
    }
    watch = loop.StartTimer(std::chrono::milliseconds(50), watchInterrupt);
  };
  watch = loop.StartTimer(std::chrono::milliseconds(50), watchInterrupt);
  loop.RunUntil([&] { return !session.Busy() && !session.RequestsInFlight(); },
                std::chrono::hours(24));
  loop.StopTimer(watch);
  session.CancelAll();  // nothing is left to cancel unless the day-long wait ran out
  loop.WaitForWorkers(std::chrono::seconds(30));

  if (args.Format == "json")
    context.Out << JsonOutput(host, session).dump(2) << "\n";
  else
    WriteTsv(context.Out, host, session);
  context.Out.flush();
  return host.LoggedError() ? kExitFailed : kExitOk;
}

}  // namespace orvena::cli
