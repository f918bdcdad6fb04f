#include "tests/support/portal_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orvena::test {

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int PortAfter(const std::string& line, const std::string& key) {
  const auto at = line.find(key);
  if (at == std::string::npos) return 0;
  return std::atoi(line.c_str() + at + key.size());
}

// Waits up to the limit for the child to end; true when it did.
bool WaitForExit(int pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const auto r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

std::string ScenarioPath(const std::string& name) {
  return std::string(ORVENA_SOURCE_DIR) + "/portal/scenarios/" + name + ".json";
}

TPortal::TPortal(const std::string& scenarioFile, const std::string& host)
    : Host_(host),
      CaFile_(Dir_.Path() + "/portal-ca.pem"),
      OutFile_(Dir_.Path() + "/portal.out"),
      ErrFile_(Dir_.Path() + "/portal.err") {
  std::vector<std::string> args = {
      ORVENA_PORTAL_EXE, "--scenario", scenarioFile, "--host", host, "--https-port", "0",
      "--http-port",     "0",          "--ca-out",   CaFile_};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Output goes to files, so a portal that logs a lot never blocks on a full pipe.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, OutFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, ErrFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, ORVENA_PORTAL_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw std::runtime_error(std::string("cannot start " ORVENA_PORTAL_EXE ": ") +
                             std::strerror(rc));
  Pid_ = pid;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto out = ReadFile(OutFile_);
    if (out.find('\n') != std::string::npos) {
      HttpsPort_ = PortAfter(out, "https-port=");
      HttpPort_ = PortAfter(out, "http-port=");
      if (HttpsPort_ > 0 && HttpPort_ > 0) return;
      break;
    }
    int status = 0;
    if (::waitpid(Pid_, &status, WNOHANG) == Pid_) {
      Pid_ = -1;
      throw std::runtime_error("orvena-portal did not start: " + ReadFile(ErrFile_));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(Pid_, SIGKILL);
  WaitForExit(Pid_, std::chrono::seconds(5));
  Pid_ = -1;
  throw std::runtime_error("orvena-portal did not report its ports: " + ReadFile(OutFile_) +
                           ReadFile(ErrFile_));
}

TPortal::~TPortal() {
  if (Pid_ <= 0) return;
  ::kill(Pid_, SIGTERM);
  if (!WaitForExit(Pid_, std::chrono::seconds(10))) {
    ::kill(Pid_, SIGKILL);
    WaitForExit(Pid_, std::chrono::seconds(5));
  }
}

std::vector<std::string> TPortal::ClientArgs() const {
  return {"--portal-host", Host_,
          "--portal-port", std::to_string(HttpsPort_),
          "--ca-file",     CaFile_,
          "--resolve",     Host_ + ":" + std::to_string(HttpsPort_) + ":127.0.0.1",
          "--update-host", "127.0.0.1:" + std::to_string(HttpPort_)};
}

std::string TPortal::RequestLog() const {
  return ReadFile(ErrFile_);
}

bool TPortal::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (RequestLog().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace orvena::test
