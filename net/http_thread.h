// THttpThread: one HTTP GET or form POST on a worker thread of its own, with browser-like
// headers, the session's cookie store, three attempts, page-refresh following and the
// conversion of the page into Windows-1250. It reports once, in the user-interface thread,
// and then closes its connection and frees itself.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/config.h"
#include "net/ui_thread.h"

namespace orvena {

class TCookieManager;
class THttpThread;

// What every worker of an installation shares (from TConfig and the command line).
struct TNetSettings {
  std::string CaFile;                // extra PEM roots, besides the system's
  std::vector<std::string> Resolve;  // HOST:PORT:ADDRESS entries
  bool TrafficLog = false;           // "-o"
  std::string LogFolder;             // where "logs/" is made: the program's folder
  // Once connected, a transfer on which no byte arrives for this long fails (tests shorten it).
  std::chrono::milliseconds ReadTimeout{30000};
  // The most one request may deliver after decompression: a portal page, the update feed.
  std::size_t MaxPageSize = kDefaultMaxPageSize;
  std::size_t MaxFeedSize = kDefaultMaxFeedSize;
};

// The settings of an installation: its configuration, with the traffic log beside the
// executable.
TNetSettings NetSettingsFor(const TConfig& config);

// Where the traffic log's "logs/" folder goes: `appFolder` (the program's folder) when
// "logs/" there can be made or written, else the user's state folder ($XDG_STATE_HOME/Orvena/,
// else ~/.local/state/Orvena/). With a trailing separator.
std::string TrafficLogFolder(const std::string& appFolder);

enum class THttpMethod { Get, Post };

// Which of the installation's size caps a request answers to.
enum class TBodyLimit { Page, Feed };

using TDoneHandler = std::function<void(THttpThread& Sender, bool Success)>;

class THttpThread {
 public:
  THttpThread(TUiThread& ui, TNetSettings settings);
  virtual ~THttpThread();
  THttpThread(const THttpThread&) = delete;
  THttpThread& operator=(const THttpThread&) = delete;

  // Set by the caller before Get or Post.
  std::string Referer;
  std::string PostData;  // already encoded
  std::shared_ptr<TCookieManager> CookieManager;
  TDoneHandler OnDone;
  TBodyLimit BodyLimit = TBodyLimit::Page;

  // Start the request and hand the worker its own ownership. The returned pointer stays
  // valid until OnDone has returned (or, without OnDone, until the worker ends); after that
  // nobody may use it. When no thread can be started, OnDone runs before the call returns
  // (Success false) and the result is nullptr.
  static THttpThread* Get(std::unique_ptr<THttpThread> worker, std::string url);
  static THttpThread* Post(std::unique_ptr<THttpThread> worker, std::string url);

  // Asks the worker to stop at its next chance; callable from the user-interface thread at
  // any time while the request is in flight.
  void Cancel() { Terminated = true; }

  // Results, to be read during OnDone.
  THttpMethod Method = THttpMethod::Get;
  std::string URL;
  bool Success = false;
  std::string Response;  // Windows-1250
  // The last failure: the status line of an HTTP error, otherwise a short Slovak cause and the
  // client's own words ("Server neodpovedá: ..."); Windows-1250. Empty when none occurred.
  std::string ErrorMessage;
  int ErrorCode = 0;  // the HTTP status or the socket error number; 0 for other failures
  // The last failure of any kind as the client words it (cancellation included), in English.
  // For diagnosis only.
  std::string FailureDetail;

 protected:
  // Runs the request. The real worker starts its thread here; a test double may keep the
  // worker and finish it later with Finish.
  virtual void Start(std::unique_ptr<THttpThread> self);

  // Calls OnDone in the user-interface thread (through Synchronize when called from the
  // worker's own thread).
  void ReportDone();

  std::atomic<bool> Terminated{false};
  TUiThread& Ui;
  TNetSettings Settings;

 private:
  // Refused: the request cannot be made as asked (a bad header value, an unusable CA file);
  // another attempt would fail the same way, and nothing was sent.
  enum class TPass { Done, Refresh, Failed, Refused };

  static THttpThread* Begin(std::unique_ptr<THttpThread> worker, std::string url,
                            THttpMethod method);
  void Execute();  // the attempt loop, on the worker thread
  // One attempt: one client, one connection, redirects followed.
  TPass RunPass();
  // Records a failure whose cause the worker knows: "cause: detail".
  void Fail(std::string_view cause, const std::string& detail);

  struct TOpenPass;
  struct TOpenPassDeleter {
    void operator()(TOpenPass* pass) const;
  };
  // The last attempt's client, kept until the worker has reported.
  std::unique_ptr<TOpenPass, TOpenPassDeleter> lastPass_;

  std::thread::id workerThread_;
  bool* startFailed_ = nullptr;  // set by Get/Post for the duration of Start
};

// Makes workers; the session gets one so that its tests can hand it test doubles.
using TWorkerFactory = std::function<std::unique_ptr<THttpThread>()>;

}  // namespace orvena
