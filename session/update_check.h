// The update check: once per program start the feed is fetched over plain HTTP and judged;
// every outcome goes to the activity log, and a newer version is handed to the front end
// (the window shows its new-version dialog, orvena-cli prints it).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/config.h"
#include "net/http_thread.h"
#include "session/session_host.h"
#include "session/update_feed.h"

namespace orvena {

// The current version as the new-version dialog shows it.
inline constexpr std::string_view kCurrentVersionText = "Orvena 1.6.1";

// "http://" + update host + "/update/orvena.xml".
std::string UpdateFeedUrl(const TConfig& config);

// Texts are Windows-1250; progress is always -1, so a session's bar and busy state are
// left alone.
using TUpdateLog = std::function<void(std::string_view text, int progress, TLogKind kind)>;
// Called in the user-interface thread from the worker's report; the check is over when it
// returns.
using TNewerFound = std::function<void(const TFeed& feed)>;

class TUpdateCheck {
 public:
  enum class TState { Idle, Fetching, Done };

  TUpdateCheck(TWorkerFactory newWorker, std::string feedUrl, TUpdateLog log,
               TNewerFound newerFound);
  // A request still in flight is cancelled; its report is dropped.
  ~TUpdateCheck();
  TUpdateCheck(const TUpdateCheck&) = delete;
  TUpdateCheck& operator=(const TUpdateCheck&) = delete;

  // Logs "Kontrola aktualizácií ..." and starts the worker. A worker that cannot be made
  // or started ends the check without a further entry. Runs once; later calls do nothing.
  void DownLoadNewVersion();
  // The worker's report, in the user-interface thread.
  void UpdateRequestDone(THttpThread& sender, bool success);

  // Window closing: stops the request in flight; its report will be dropped.
  void Cancel();

  TState State() const { return state_; }
  bool InFlight() const { return worker_ != nullptr; }
  // After Done: whether the feed arrived, and what it said.
  bool Delivered() const { return delivered_; }
  const TFeed& Feed() const { return feed_; }

 private:
  TWorkerFactory newWorker_;
  std::string feedUrl_;
  TUpdateLog log_;
  TNewerFound newerFound_;
  TState state_ = TState::Idle;
  THttpThread* worker_ = nullptr;  // valid until its report has been handled
  bool delivered_ = false;
  TFeed feed_;
  // Reports that arrive after this object is gone find the token expired.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace orvena
