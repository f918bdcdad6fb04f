// orvena-cli download: one download session, as the window's download button runs it.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "accounts/accounts_file.h"
#include "cli/command_support.h"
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

// The value of an environment variable, when it is set and not empty.
std::optional<std::string> FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The exit status of a session that started: a failure (an error entry that ended the
// session; a rejected webPID with the ID check still to come is none) beats a missing
// statement (a warning entry other than the history's).
int SessionExitStatus(const std::vector<TCliLogEntry>& log) {
  bool missing = false;
  for (const auto& entry : log) {
    if (entry.Kind == lkError && entry.Progress == 100) return kExitFailed;
    if (entry.Kind == lkWarning && !entry.History) missing = true;
  }
  return missing ? kExitIncomplete : kExitOk;
}

class TDownloadCommand final : public TCommand {
 public:
  CLI::App* Define(CLI::App& parent) override {
    CLI::App* app = parent.add_subcommand(
        "download",
        "Stiahne výpisy konta, ako tlačidlo \"Stiahnuť výpis\" v okne. Záznam priebehu ide\n"
        "na štandardný chybový výstup, výpisy na štandardný výstup. Heslo je uložené, inak\n"
        "v ORVENA_PASSWORD, inak sa program spýta; webPID a ID kód podobne (ORVENA_WEBPID,\n"
        "ORVENA_ID).");
    SetSynopsis(
        *app,
        "orvena-cli download [--account LOGIN] [--format tsv|json]\n"
        "orvena-cli download --login LOGIN [--usage] [--invoices] [--fast] [--sn SN]\n"
        "                    [--id CODE] [--webpid CODE] [--no-webpid] [--format tsv|json]");
    accountOption_ =
        app->add_option("--account", account_, "uložené konto (inak naposledy použité)")
            ->type_name("LOGIN");
    loginOption_ = app->add_option("--login", login_, "konto zadané tu, nič sa neukladá")
                       ->type_name("LOGIN")
                       ->excludes(accountOption_);
    loginOnly_ = {
        app->add_flag("--usage", usage_, "výpis minút, SMS/MMS a dát"),
        app->add_flag("--invoices", invoices_, "posledné faktúry"),
        app->add_flag("--fast", fast_, "výpis dátového zariadenia (Rýchly internet)"),
        app->add_option("--sn", sn_, "výrobné číslo dátového zariadenia")->type_name("SN"),
        app->add_option("--id", id_, "ID kód (posledné 4 číslice PUK)")->type_name("CODE"),
        app->add_option("--webpid", webpid_, "webPID kód")->type_name("CODE"),
        app->add_flag("--no-webpid", noWebPID_, "nepoužívať webPID kód"),
    };
    for (CLI::Option* option : loginOnly_) option->excludes(accountOption_);
    AddFormatOption(*app, format_);
    app->footer(
        "Návratový kód: 0 všetky výpisy stiahnuté, 3 niektorý výpis chýba, 1 sťahovanie\n"
        "zlyhalo, 2 sťahovanie sa nezačalo, 130 prerušené klávesmi Ctrl+C.\n"
        "Globálne voľby (pred príkazom aj za ním): orvena-cli --help.");
    return app;
  }

  int Run(TContext& context) override {
    if (loginOption_->count() == 0) {
      for (const CLI::Option* option : loginOnly_)
        if (option->count() > 0)
          return RefuseCommandLine(context, option->get_name() + " sa dá použiť len s --login");
    } else if (!usage_ && !invoices_ && !fast_) {
      return RefuseCommandLine(
          context, "--login potrebuje aspoň jednu z volieb --usage, --invoices, --fast");
    } else if (login_.empty()) {
      return RefuseCommandLine(context, "--login potrebuje prihlasovacie meno");
    }
    if (!PassesStartChecks(context)) return kExitNotStarted;

    std::string error, warning;
    std::optional<TKonto> konto = ResolveAccount(context.Config, error, warning);
    if (!warning.empty()) context.Err << "orvena-cli: " << warning << "\n";
    if (!konto) {
      context.Err << "orvena-cli: " << error << "\n";
      return kExitNotStarted;
    }
    // Secrets: the stored ones, else the environment (never an argument that `ps` shows),
    // else the session's prompt.
    if (konto->Pass.empty())
      if (const auto password = FromEnvironment("ORVENA_PASSWORD"))
        konto->Pass = Utf8ToCp1250(*password);
    if (konto->WebPID.empty())
      if (const auto code = FromEnvironment("ORVENA_WEBPID")) konto->WebPID = Utf8ToCp1250(*code);
    if (konto->ID.empty())
      if (const auto code = FromEnvironment("ORVENA_ID")) konto->ID = Utf8ToCp1250(*code);

    AnnounceTrafficLog(context, context.Config.PortalOrigin() + "/");
    TEventLoop loop;
    TCliHost host(loop, context.Err, std::move(*konto),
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
    if (!host.Started())  // a start check said why, or Ctrl+C ended its prompt
      return gInterrupted.exchange(false) ? kExitInterrupted : kExitNotStarted;

    // Ctrl+C presses Cancel while the session is busy; afterwards it stops what is left.
    bool interrupted = false;
    std::uint64_t watch = 0;
    std::function<void()> watchInterrupt = [&] {
      if (gInterrupted.exchange(false)) {
        interrupted = true;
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
    interrupted = interrupted || gInterrupted.exchange(false);

    if (format_ == "json")
      context.Out << JsonOutput(host, session).dump(2) << "\n";
    else
      WriteTsv(context.Out, host, session);
    context.Out.flush();
    return interrupted ? kExitInterrupted : SessionExitStatus(host.Log());
  }

 private:
  // The account of the session: from the command line, or the stored one. Error: why not;
  // warning: what the reading of a damaged settings file says.
  std::optional<TKonto> ResolveAccount(const TConfig& config, std::string& error,
                                       std::string& warning) const {
    if (loginOption_->count() > 0) {
      TKonto k;
      k.Login = Utf8ToCp1250(login_);
      k.Orvena = usage_;
      k.Faktury = invoices_;
      k.Rychly = fast_;
      k.NoWebPID = noWebPID_;
      k.SN = Utf8ToCp1250(sn_);
      k.ID = Utf8ToCp1250(id_);
      k.WebPID = Utf8ToCp1250(webpid_);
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
    const bool named = accountOption_->count() > 0;
    auto konto = FindDownloadAccount(file, named ? Utf8ToCp1250(account_) : std::string());
    if (!konto)
      error = named ? "nie je uložené konto \"" + account_ + "\""
                    : std::string("nie je uložené žiadne konto; pridajte ho príkazom accounts add");
    return konto;
  }

  // Keys in the order of the documented shape.
  static TJson JsonOutput(TCliHost& host, const TSession& session) {
    TJson log = TJson::array();
    for (const auto& entry : host.Log())
      log.push_back({{"time", IsoLocalTime(entry.Time)},
                     {"text", Cp1250ToUtf8(entry.Text)},
                     {"progress", entry.Progress},
                     {"kind", KindName(entry.Kind)}});
    TJson out = {{"log", log}, {"usage", nullptr}, {"fast", nullptr}, {"invoices", nullptr}};
    const TDownloadedStatements& read = host.Statements();
    if (host.TabShown(TStatementView::Vypis)) {
      TJson contracts = TJson::array();
      for (int i = 0; i < static_cast<int>(host.Contracts().size()); ++i) {
        const TUsageTable* table = session.ContractTable(i);
        contracts.push_back(
            {{"contract", TextToJson(host.Contracts()[static_cast<std::size_t>(i)])},
             {"rows", table ? UsageRowsToJson(*table) : TJson::array()}});
      }
      out["usage"] = {{"rows", UsageRowsToJson(host.Rows(TStatementView::Vypis))},
                      {"contracts", contracts}};
    }
    if (host.TabShown(TStatementView::Rychly))
      out["fast"] = {{"rows", UsageRowsToJson(host.Rows(TStatementView::Rychly))},
                     {"sn", Cp1250ToUtf8(read.SerialNumber)}};
    if (host.TabShown(TStatementView::Faktury))
      out["invoices"] = {{"rows", InvoiceRowsToJson(host.Rows(TStatementView::Faktury),
                                                    read.Invoices ? &*read.Invoices : nullptr)}};
    return out;
  }

  static void WriteTsv(std::ostream& out, TCliHost& host, const TSession& session) {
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

  std::string account_, login_, sn_, id_, webpid_, format_ = "tsv";
  bool usage_ = false, invoices_ = false, fast_ = false, noWebPID_ = false;
  CLI::Option* accountOption_ = nullptr;
  CLI::Option* loginOption_ = nullptr;
  std::vector<CLI::Option*> loginOnly_;
};

}  // namespace

std::unique_ptr<TCommand> NewDownloadCommand() {
  return std::make_unique<TDownloadCommand>();
}

}  // namespace orvena::cli
