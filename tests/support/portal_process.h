// orvena-portal started for a test: free loopback ports, its own CA file, stopped at the end.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace orvena::test {

// The source tree's portal/scenarios/NAME.json.
std::string ScenarioPath(const std::string& name);

// Starts orvena-portal on free loopback ports and waits until it listens; SIGTERM and wait in
// the destructor. Throws std::runtime_error (with the portal's own message) when it cannot start.
class TPortal {
 public:
  explicit TPortal(const std::string& scenarioFile, const std::string& host = "moje.orvena.test");
  ~TPortal();
  TPortal(const TPortal&) = delete;
  TPortal& operator=(const TPortal&) = delete;

  const std::string& Host() const { return Host_; }
  int HttpsPort() const { return HttpsPort_; }
  int HttpPort() const { return HttpPort_; }
  const std::string& CaFile() const { return CaFile_; }  // the CA the portal wrote with --ca-out
  // Global options that point orvena-cli or orvena at it: --portal-host H --portal-port P
  // --ca-file F --resolve H:P:127.0.0.1 --update-host 127.0.0.1:M
  std::vector<std::string> ClientArgs() const;
  // What it logged on stderr so far, one line per request.
  std::string RequestLog() const;
  // Waits until the request log contains text (e.g. "GET /authentication/logout"); false when
  // the time runs out first.
  bool WaitForLog(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

 private:
  TTempDir Dir_;
  std::string Host_, CaFile_, OutFile_, ErrFile_;
  int HttpsPort_ = 0, HttpPort_ = 0;
  int Pid_ = -1;
};

}  // namespace orvena::test
