// orvena-cli request: the request worker on its own, for scripts and for diagnosing the
// portal. All URLs share one new cookie store, as the requests of a session do.
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/text.h"
#include "net/cookie_manager.h"
#include "net/event_loop.h"
#include "net/http_thread.h"
#include "session/session_texts.h"

namespace orvena::cli {

namespace {

constexpr std::string_view kRequestUsage =
    "usage: orvena-cli request [--referer URL] [--post BODY] [--raw] URL [URL ...]\n";

struct TRequestArgs {
  std::string Referer;
  std::string PostData;
  bool Post = false;
  bool Raw = false;
  std::vector<std::string> Urls;
};

// Returns an error text, empty when the arguments are good.
std::string ParseRequestArgs(const std::vector<std::string>& args, TRequestArgs& out) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      out.Urls.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--raw") {
      out.Raw = true;
    } else if (arg == "--referer" || arg == "--post") {
      if (i + 1 >= args.size()) return arg + " needs a value";
      (arg == "--referer" ? out.Referer : out.PostData) = args[++i];
      if (arg == "--post") out.Post = true;
    } else if (arg.starts_with("--referer=")) {
      out.Referer = arg.substr(10);
    } else if (arg.starts_with("--post=")) {
      out.PostData = arg.substr(7);
      out.Post = true;
    } else {
      return "unknown option " + arg;
    }
  }
  if (out.Urls.empty()) return "no URL given";
  return {};
}

struct TResult {
  bool Done = false;
  bool Success = false;
  std::string Response, ErrorMessage, FailureDetail;
  int ErrorCode = 0;
};

}  // namespace

int RunRequest(TContext& context) {
  TRequestArgs args;
  if (const auto problem = ParseRequestArgs(context.Args, args); !problem.empty()) {
    context.Err << "orvena-cli request: " << problem << "\n" << kRequestUsage;
    return kExitNotStarted;
  }

  const TNetSettings settings = NetSettingsFor(context.Config);
  const auto cookies =
      NewSessionCookieManager(context.Config.PortalHost, context.Config.EffectivePortalDomain());

  TEventLoop loop;
  bool previousEndedLine = true;
  for (std::size_t i = 0; i < args.Urls.size(); ++i) {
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

}  // namespace orvena::cli
