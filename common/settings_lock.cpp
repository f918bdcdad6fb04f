#include "common/settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace orvena {

std::string LockFileName(const std::string& settingsFile) {
  const std::filesystem::path path(settingsFile);
  return (path.has_parent_path() ? path.parent_path().string() : std::string(".")) +
         "/settings.lock";
}

TSettingsLock::TSettingsLock(const std::string& settingsFile, std::chrono::milliseconds wait) {
  const std::string name = LockFileName(settingsFile);
  // No link is followed and no pipe waited for; the file holds nothing.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd = ::open(name.c_str(), O_RDONLY | kFlags);  // flock needs no write access
  if (fd < 0) {
    if (errno != ENOENT) error_ = "cannot lock " + name + ": " + std::strerror(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error_ = "cannot lock " + name + ": not a regular file";
    return;
  }
  // Polled, so that a holder that never lets go costs a wait, not a hang.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = EWOULDBLOCK;
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  error_ = errno == EWOULDBLOCK ? name + " is held by another running program"
                                : "cannot lock " + name + ": " + std::strerror(errno);
  ::close(fd);
}

TSettingsLock::~TSettingsLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

}  // namespace orvena
