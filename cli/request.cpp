// orvena-cli request: the request worker on its own, for scripts and for diagnosing the
// portal. All URLs share one new cookie store, as the requests of a session do.
#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "common/text.h"
#include "net/cookie_manager.h"
#include "net/event_loop.h"
#include "net/http_thread.h"
#include "net/traffic_log.h"
#include "session/session_texts.h"

namespace orvena::cli {

namespace {

struct TRequestArgs {
  std::string Referer;
  std::string PostData;
  bool Post = false;
  bool Raw = false;
  std::vector<std::string> Urls;
};

struct TResult {
  bool Done = false;
  bool Success = false;
  std::string Response, ErrorMessage, FailureDetail;
  int ErrorCode = 0;
};

class TRequestCommand final : public TCommand {
 public:
  CLI::App* Define(CLI::App& parent) override {
    CLI::App* app = parent.add_subcommand(
        "request",
        "Vykoná požiadavky ako sťahovanie a vypíše doručené stránky. Všetky požiadavky majú\n"
        "jeden nový zásobník cookies; stránky sú v UTF-8, oddelené riadkom \"----\". Slúži na\n"
        "diagnostiku portálu.");
    SetSynopsis(*app, "orvena-cli request [--referer URL] [--post BODY] [--raw] URL [URL ...]");
    app->add_option("--referer", args_.Referer, "hlavička Referer všetkých požiadaviek")
        ->type_name("URL");
    app->add_option("--post", args_.PostData, "telo formulára (už zakódované) pre prvú URL")
        ->type_name("BODY");
    app->add_flag("--raw", args_.Raw, "stránky tak, ako prišli (Windows-1250)");
    app->add_option("URL", args_.Urls, "adresy v poradí")->required();
    post_ = app->get_option("--post");
    return app;
  }

  int Run(TContext& context) override {
    args_.Post = post_->count() > 0;
    if (!PassesStartChecks(context)) return kExitNotStarted;
    return Perform(context, args_);
  }

 private:
  static int Perform(TContext& context, const TRequestArgs& args);

  TRequestArgs args_;
  const CLI::Option* post_ = nullptr;
};

int TRequestCommand::Perform(TContext& context, const TRequestArgs& args) {
  const TNetSettings settings = NetSettingsFor(context.Config);
  const auto cookies =
      NewSessionCookieManager(context.Config.PortalHost, context.Config.EffectivePortalDomain());

  TEventLoop loop;
  bool previousEndedLine = true;
  std::set<std::string> logged;  // traffic-log files already announced
  for (std::size_t i = 0; i < args.Urls.size(); ++i) {
    if (logged.insert(TrafficLogName(args.Urls[i])).second)
      AnnounceTrafficLog(context, args.Urls[i]);
    auto result = std::make_shared<TResult>();
    auto worker = std::make_unique<THttpThread>(loop, settings);
    worker->Referer = args.Referer;
    worker->CookieManager = cookies;
    worker->OnDone = [result](THttpThread& sender, bool success) {
      result->Done = true;
      result->Success = success;
      result->Response = sender.Response;
      result->ErrorMessage = sender.ErrorMessage;
      result->ErrorCode = sender.ErrorCode;
      result->FailureDetail = sender.FailureDetail;
    };
    if (i == 0 && args.Post) {
      worker->PostData = args.PostData;
      THttpThread::Post(std::move(worker), args.Urls[i]);
    } else {
      THttpThread::Get(std::move(worker), args.Urls[i]);
    }
    // Three attempts of at most 10 s connecting and 30 s of silence each, plus redirects.
    loop.RunUntil([&] { return result->Done; }, std::chrono::hours(1));
    loop.WaitForWorkers(std::chrono::seconds(30));

    if (!result->Success) {
      const std::string message =
          texts::FailureText(false, result->ErrorMessage, result->ErrorCode);
      context.Err << Cp1250ToUtf8(message) << "\n";
      if (!result->FailureDetail.empty() && result->FailureDetail != result->ErrorMessage)
        context.Err << "orvena-cli request: " << args.Urls[i] << ": " << result->FailureDetail
                    << "\n";
      context.Out.flush();
      return kExitFailed;
    }
    if (i > 0) {
      if (!previousEndedLine) context.Out << "\n";
      context.Out << "----\n";
    }
    const std::string page = args.Raw ? result->Response : Cp1250ToUtf8(result->Response);
    context.Out << page;
    previousEndedLine = page.empty() || page.back() == '\n';
  }
  context.Out.flush();
  return kExitOk;
}

}  // namespace

std::unique_ptr<TCommand> NewRequestCommand() {
  return std::make_unique<TRequestCommand>();
}

}  // namespace orvena::cli
