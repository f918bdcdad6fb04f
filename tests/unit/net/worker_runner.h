// Runs one request worker to its end on a TEventLoop and keeps what OnDone saw.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "net/cookie_manager.h"
#include "net/event_loop.h"
#include "net/http_thread.h"

namespace orvena::testing_support {

struct TOutcome {
  bool Done = false;
  int Calls = 0;  // OnDone calls
  bool Success = false;
  std::string Response;
  std::string ErrorMessage;
  int ErrorCode = 0;
  std::string FailureDetail;
};

struct TRequest {
  TRequest(std::string url, std::string postData = {}, std::string referer = {},
           std::shared_ptr<TCookieManager> cookies = {})
      : Url(std::move(url)),
        PostData(std::move(postData)),
        Referer(std::move(referer)),
        Cookies(std::move(cookies)) {}

  std::string Url;
  std::string PostData;  // a POST when not empty
  std::string Referer;
  std::shared_ptr<TCookieManager> Cookies;
  TBodyLimit Limit = TBodyLimit::Page;
  // Called in the loop thread after the worker started; may Cancel it while the outcome is
  // not Done (after that the worker is gone).
  std::function<void(TEventLoop& loop, THttpThread& worker, const TOutcome& soFar)> WhileRunning;
};

inline TOutcome RunRequest(TEventLoop& loop, const TNetSettings& settings,
                           const TRequest& request) {
  auto outcome = std::make_shared<TOutcome>();
  auto worker = std::make_unique<THttpThread>(loop, settings);
  worker->Referer = request.Referer;
  worker->PostData = request.PostData;
  worker->CookieManager = request.Cookies;
  worker->BodyLimit = request.Limit;
  worker->OnDone = [outcome](THttpThread& sender, bool success) {
    ++outcome->Calls;
    outcome->Done = true;
    outcome->Success = success;
    outcome->Response = sender.Response;
    outcome->ErrorMessage = sender.ErrorMessage;
    outcome->ErrorCode = sender.ErrorCode;
    outcome->FailureDetail = sender.FailureDetail;
  };
  THttpThread* running = request.PostData.empty()
                             ? THttpThread::Get(std::move(worker), request.Url)
                             : THttpThread::Post(std::move(worker), request.Url);
  if (request.WhileRunning && running) request.WhileRunning(loop, *running, *outcome);
  loop.RunUntil([&] { return outcome->Done; }, std::chrono::seconds(120));
  loop.WaitForWorkers(std::chrono::seconds(30));
  return *outcome;
}

}  // namespace orvena::testing_support
