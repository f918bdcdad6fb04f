// How both front ends keep a download in the history: the file is opened on first use, a
// corrupt one is moved aside and a new one started, and whatever goes wrong becomes a log
// entry instead of stopping the download.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "history/history_store.h"
#include "session/statements.h"

namespace orvena {

// Moves a corrupt history file, with its -wal and -shm files, to
// "<path>.broken-<UTC time>" (never over an existing file). The new path, or empty when the
// file could not be moved.
std::string MoveHistoryAside(const std::string& path, std::time_t now);

// The UTC time of a download as the history keeps it: "2026-12-16T08:20:32Z".
std::string HistoryTime(std::time_t time);

class THistoryRecorder {
 public:
  // The file of the installation (history = off keeps nothing).
  explicit THistoryRecorder(const TConfig& config);
  THistoryRecorder(std::string path, bool enabled);

  bool Enabled() const { return enabled_; }
  const std::string& Path() const { return path_; }

  // Keeps one download. Returns the texts of the log entries (Windows-1250, kind warning) the
  // front end writes: one when the history was not written, one when a corrupt file was
  // moved aside.
  std::vector<std::string> Record(const TDownloadedStatements& statements);
  std::vector<std::string> Record(const TDownloadedStatements& statements, std::time_t now);

  // The history for reading, opened on first use; nullptr when it is off, missing or unusable.
  THistoryStore* Reader();

 private:
  std::string path_;
  bool enabled_;
  std::unique_ptr<THistoryStore> store_;
};

}  // namespace orvena
