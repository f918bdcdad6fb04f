// Code run in a forked child: for calls that may hang (a time limit kills them), and for
// file permissions, which bind a user but not the superuser (the child then gives up the
// superuser's rights).
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace orvena::test {

// The user a child runs as when the tests run as the superuser.
inline constexpr uid_t kChildUid = 65534;  // nobody
inline constexpr gid_t kChildGid = 65534;

// Exit status of a child that could not become the other user or reach its folder.
inline constexpr int kChildCannot = 77;

// Runs `body` in a forked child and gives its exit status: -1 when it ran past `timeout`
// (it is killed) or ended by a signal. With `asUser`, a child of the superuser first
// becomes kChildUid.
inline int RunInChild(const std::function<int()>& body, bool asUser = false,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (asUser && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kChildGid) != 0 || ::setuid(kChildUid) != 0))
      ::_exit(kChildCannot);
    ::_exit(body());
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Hands a folder and everything in it to the user of RunInChild(..., true), so that its
// permissions are the ones that bind that user.
inline void GiveToChildUser(const std::filesystem::path& folder) {
  if (::geteuid() != 0) return;
  if (::lchown(folder.c_str(), kChildUid, kChildGid) != 0) return;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec))
    if (::lchown(it->path().c_str(), kChildUid, kChildGid) != 0) return;
}

}  // namespace orvena::test
