// Ctrl+C during `orvena-cli download`: the request in flight is cancelled as the window's
// Cancel button does it, and the session ends without signing out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "download_support.h"

namespace orvena::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts a program with its output in files; the test signals it and waits for it.
class TChild {
 public:
  TChild(const std::string& exe, const std::vector<std::string>& args, const std::string& dir)
      : out_(dir + "/out"), err_(dir + "/err") {
    pid_ = fork();
    if (pid_ == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      setenv("ORVENA_PASSWORD", "demo", 1);
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
  }
  ~TChild() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  void Signal(int signal) { kill(pid_, signal); }

  // Exit status, or -1 when it did not end in time (it is killed then).
  int Wait(std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out() const { return ReadAll(out_); }
  std::string Err() const { return ReadAll(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

TEST(DownloadCancelTest, CtrlCDuringTheUsageRequestCancelsWithoutSigningOut) {
  TTempDir dir;
  // The demo account, whose usage page takes far longer than the test waits.
  const std::string scenario = dir.Path() + "/slow-usage.json";
  std::ofstream(scenario) << R"({
    "accounts": [{"userName": "demo", "password": "demo",
                  "contracts": [{"number": "0905123456", "rows": [["Voľné SMS", "143"]]}]}],
    "faults": [{"page": "usage", "delayMs": 60000}]
  })";
  TPortal portal(scenario);
  std::vector<std::string> args = portal.ClientArgs();
  args.insert(args.end(), {"--settings-dir", dir.Path(), "download", "--login", "demo", "--usage",
                           "--format", "json"});
  TChild cli(ORVENA_CLI_EXE, args, dir.Path());
  // The usage step logs its entry as it starts its request.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (cli.Err().find("Sťahovanie výpisu (Minúty/SMS) ...") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << cli.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  cli.Signal(SIGINT);
  const int exit = cli.Wait(std::chrono::seconds(20));
  EXPECT_EQ(exit, 130) << cli.Err();
  const auto out = nlohmann::json::parse(cli.Out(), nullptr, false);
  const auto log = Entries(out);
  ASSERT_FALSE(log.empty()) << cli.Out() << cli.Err();
  EXPECT_EQ(log.back(), TEntry("Prerušené používateľom", 100, "error"));
  EXPECT_EQ(log.size(), 4u);  // sign-in, signed in, usage started, cancelled
  EXPECT_EQ(portal.RequestLog().find("/authentication/logout"), std::string::npos);
}

}  // namespace
}  // namespace orvena::test
