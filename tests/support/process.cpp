#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

extern char** environ;

namespace orvena::test {

namespace {

struct TPipe {
  int Fd[2] = {-1, -1};
  TPipe() {
    if (::pipe2(Fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~TPipe() { CloseBoth(); }
  void Close(int i) {
    if (Fd[i] >= 0) ::close(Fd[i]);
    Fd[i] = -1;
  }
  void CloseBoth() {
    Close(0);
    Close(1);
  }
};

}  // namespace

TProcessResult RunProcess(
    const std::string& exe, const std::vector<std::string>& args, const std::string& stdinText,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& env,
    std::chrono::seconds timeout) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    if (value)
      vars[name] = *value;
    else
      vars.erase(name);
  }
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : vars) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{exe};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  TPipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.Fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.Fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.Fd[1], 2);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  TProcessResult result;
  if (rc != 0) {
    result.Err = "cannot start " + exe + ": " + std::strerror(rc);
    return result;
  }
  in.Close(0);
  out.Close(1);
  err.Close(1);
  ::fcntl(in.Fd[1], F_SETFL, O_NONBLOCK);

  // A child that stops reading its input must not kill the test with SIGPIPE.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);

  std::size_t written = 0;
  if (stdinText.empty()) in.Close(1);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false;
  char buf[65536];
  while (out.Fd[0] >= 0 || err.Fd[0] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (out.Fd[0] >= 0) fds[outIdx = n++] = {out.Fd[0], POLLIN, 0};
    if (err.Fd[0] >= 0) fds[errIdx = n++] = {err.Fd[0], POLLIN, 0};
    if (in.Fd[1] >= 0) fds[inIdx = n++] = {in.Fd[1], POLLOUT, 0};
    if (::poll(fds, static_cast<nfds_t>(n),
               static_cast<int>(std::min<long long>(left.count(), 1000))) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto drain = [&](int idx, TPipe& pipe, std::string& sink) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      const auto got = ::read(pipe.Fd[0], buf, sizeof buf);
      if (got > 0)
        sink.append(buf, static_cast<std::size_t>(got));
      else if (got == 0 || errno != EINTR)
        pipe.Close(0);
    };
    drain(outIdx, out, result.Out);
    drain(errIdx, err, result.Err);
    if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const auto w = ::write(in.Fd[1], stdinText.data() + written, stdinText.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      if (w < 0 && errno != EAGAIN && errno != EINTR) written = stdinText.size();
      if (written >= stdinText.size()) in.Close(1);
    }
  }
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.PeakKiB = usage.ru_maxrss;
  ::sigaction(SIGPIPE, &previous, nullptr);
  result.ExitCode = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TTempDir::TTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/orvena-test-XXXXXX";
  if (!::mkdtemp(templ.data())) throw std::runtime_error("cannot make a temporary folder");
  Path_ = templ;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(Path_, ec);
}

}  // namespace orvena::test
