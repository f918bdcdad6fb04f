// The exclusive lock of a settings folder: every read-change-write of "settings.dat" holds
// it, so that two running copies (the window, orvena-cli) never lose each other's change.
#pragma once

#include <chrono>
#include <string>

namespace orvena {

class TSettingsLock {
 public:
  // Takes the lock of the folder of `settingsFile`, through the file "settings.lock" beside
  // it (never the data file, which a save replaces), waiting up to `wait` while another
  // process holds it. Where the folder takes no new file and has no lock file, nobody can
  // lock it: the lock is then not held, and that is no error.
  explicit TSettingsLock(const std::string& settingsFile,
                         std::chrono::milliseconds wait = std::chrono::seconds(30));
  ~TSettingsLock();
  TSettingsLock(const TSettingsLock&) = delete;
  TSettingsLock& operator=(const TSettingsLock&) = delete;

  bool Ok() const { return error_.empty(); }
  bool Held() const { return fd_ >= 0; }
  // Why the lock could not be taken, with the lock file's name.
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// "settings.lock" beside `settingsFile`.
std::string LockFileName(const std::string& settingsFile);

}  // namespace orvena
