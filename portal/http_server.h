// A small HTTP/1.1 server, plain or over TLS, written for the substitute portal: it sends
// exactly the bytes the handler gives (no compression of its own), and it can delay an
// answer, trickle a body in chunks or drop a connection without answering.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "portal/tls_identity.h"

namespace orvena {

struct THttpRequest {
  std::string Method, Target, Path, Query;  // Target = Path + "?" + Query, as sent
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // The first header of that name (compared without regard to case), or "".
  std::string Header(std::string_view name) const;
};

struct THttpResponse {
  int Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  std::chrono::milliseconds Delay{0};
  bool Drop = false;           // close the connection without sending anything
  std::size_t ChunkBytes = 0;  // > 0: chunked transfer, this many body bytes per chunk
  std::chrono::milliseconds ChunkInterval{0};
  std::string Note;  // shown in the request log line
};

class THttpServer {
 public:
  using THandler = std::function<THttpResponse(const THttpRequest&)>;
  using TLogger = std::function<void(const THttpRequest&, const THttpResponse&)>;

  // With tls set, connections speak TLS with that identity's server certificate.
  THttpServer(THandler handler, TLogger logger, const TTlsIdentity* tls);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Binds and listens; port 0 picks a free one. Returns an error text, or nothing.
  std::optional<std::string> Listen(const std::string& address, int port);
  int Port() const { return Port_; }
  void Start();
  // Stops accepting, cuts open connections and waits for their threads.
  void Stop();

 private:
  struct TConnection;
  void AcceptLoop();
  void Serve(TConnection& conn);
  bool WaitOrStop(std::chrono::milliseconds delay);
  void ReapFinished();

  THandler Handler_;
  TLogger Logger_;
  struct TSslCtxDeleter {
    void operator()(void* ctx) const;
  };
  std::unique_ptr<void, TSslCtxDeleter> Ctx_;  // SSL_CTX, when serving TLS
  int ListenFd_ = -1;
  int Port_ = 0;
  std::thread AcceptThread_;
  std::atomic<bool> Stopping_{false};
  std::mutex Mutex_;
  std::condition_variable StopSignal_;
  std::list<std::unique_ptr<TConnection>> Connections_;
};

}  // namespace orvena
