// How both front ends keep a download in the history: the file is opened on first use, a
// corrupt one is moved aside and a new one started, and whatever goes wrong becomes a log
// entry instead of stopping the download.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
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
  // A download still being kept is waited for; a move waits for the moved one's.
  ~THistoryRecorder();
  THistoryRecorder(THistoryRecorder&& other) noexcept;
  THistoryRecorder& operator=(THistoryRecorder&& other) noexcept;

  bool Enabled() const { return enabled_; }
  const std::string& Path() const { return path_; }

  // Keeps one download. Returns the texts of the log entries (Windows-1250, kind warning) the
  // front end writes: one when the history was not written, one when a corrupt file was
  // moved aside.
  std::vector<std::string> Record(const TDownloadedStatements& statements);
  std::vector<std::string> Record(const TDownloadedStatements& statements, std::time_t now);

  // Starts keeping a download on a thread of its own, so that a front end with work left
  // (the sign-out) need not wait for the disk; the file is closed after it. Every other call
  // waits for it first.
  void Start(const TDownloadedStatements& statements);
  // The log entries of the download Start began, once it is kept; when none was begun,
  // keeps this one now, as Record does.
  std::vector<std::string> Finish(const TDownloadedStatements& statements);

  // The history for reading, opened on first use; nullptr when it is off, missing or unusable.
  THistoryStore* Reader();

 private:
  void Wait();
  std::vector<std::string> Keep(const TDownloadedStatements& statements, std::time_t now);

  std::string path_;
  bool enabled_;
  std::unique_ptr<THistoryStore> store_;
  std::thread keeping_;  // the download Start began, while it runs
  bool started_ = false;
  std::vector<std::string> startedEntries_;
};

}  // namespace orvena
