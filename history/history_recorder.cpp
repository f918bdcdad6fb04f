#include "history/history_recorder.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>
#include <utility>

#include "common/text.h"
#include "history/history_folder.h"

namespace orvena {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string NotWritten(std::string_view reason) {
  return std::string("História výpisov sa nedala uložiť: "_w) + std::string(reason);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string HistoryTime(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string MoveHistoryAside(const std::string& path, std::time_t now) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::string aside = path + ".broken-" + stamp;
  for (int n = 2; Exists(aside) || Exists(aside + "-wal"); ++n)
    aside = path + ".broken-" + stamp + "-" + std::to_string(n);
  if (std::rename(path.c_str(), aside.c_str()) != 0) return {};
  // The log and index of the old file belong to it; left behind they would be applied to the
  // new one.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string from = path + suffix;
    if (Exists(from) && std::rename(from.c_str(), (aside + suffix).c_str()) != 0)
      std::remove(from.c_str());
  }
  return aside;
}

THistoryRecorder::THistoryRecorder(const TConfig& config)
    : THistoryRecorder(HistoryFileName(config), config.History) {}

THistoryRecorder::THistoryRecorder(std::string path, bool enabled)
    : path_(std::move(path)), enabled_(enabled) {}

THistoryRecorder::~THistoryRecorder() {
  Wait();
}

THistoryRecorder::THistoryRecorder(THistoryRecorder&& other) noexcept : enabled_(false) {
  *this = std::move(other);
}

THistoryRecorder& THistoryRecorder::operator=(THistoryRecorder&& other) noexcept {
  if (this == &other) return *this;
  // The thread works on its own recorder's members, so neither side may move under it.
  Wait();
  other.Wait();
  path_ = std::move(other.path_);
  enabled_ = other.enabled_;
  store_ = std::move(other.store_);
  started_ = std::exchange(other.started_, false);
  startedEntries_ = std::move(other.startedEntries_);
  return *this;
}

void THistoryRecorder::Wait() {
  if (keeping_.joinable()) keeping_.join();
}

void THistoryRecorder::Start(const TDownloadedStatements& statements) {
  Wait();
  if (!enabled_) return;
  started_ = true;
  const std::time_t now = std::time(nullptr);
  // Appended: the entries of an earlier Start that nobody finished stay.
  const auto keep = [this](const TDownloadedStatements& download, std::time_t time) {
    for (std::string& entry : Keep(download, time)) startedEntries_.push_back(std::move(entry));
    // Closing folds the write-ahead log into the file: done here, it costs the front end
    // nothing, and a later Reader opens the file again.
    store_.reset();
  };
  try {
    keeping_ = std::thread(keep, statements, now);
  } catch (const std::system_error&) {
    keep(statements, now);  // no thread to be had: kept here and now
  }
}

std::vector<std::string> THistoryRecorder::Finish(const TDownloadedStatements& statements) {
  Wait();
  if (!started_) return Keep(statements, std::time(nullptr));
  started_ = false;
  return std::exchange(startedEntries_, {});
}

std::vector<std::string> THistoryRecorder::Record(const TDownloadedStatements& statements) {
  return Record(statements, std::time(nullptr));
}

std::vector<std::string> THistoryRecorder::Record(const TDownloadedStatements& statements,
                                                  std::time_t now) {
  Wait();
  return Keep(statements, now);
}

std::vector<std::string> THistoryRecorder::Keep(const TDownloadedStatements& statements,
                                                std::time_t now) {
  std::vector<std::string> entries;
  if (!enabled_) return entries;
  if (path_.empty()) {
    entries.push_back(NotWritten("nie je známy domovský priečinok"_w));
    return entries;
  }
  const auto moveAside = [&] {
    store_.reset();
    const std::string aside = MoveHistoryAside(path_, now);
    if (aside.empty()) return false;
    entries.push_back(std::string("Súbor histórie výpisov bol poškodený; odložený je ako "_w) +
                      Utf8ToCp1250(NameOf(aside)) + std::string(" a začína sa nová história."_w));
    return true;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    THistoryStatus status;
    if (!store_) {
      const std::string folder = FolderOf(path_);
      if (!MakeHistoryFolder(folder)) {
        entries.push_back(NotWritten(std::string("priečinok "_w) + Utf8ToCp1250(folder) +
                                     std::string(" sa nedá vytvoriť"_w)));
        return entries;
      }
      store_ = THistoryStore::Open(path_, true, status);
    }
    if (store_) status = store_->Record(statements, HistoryTime(now));
    if (status.Ok()) return entries;
    // A corrupt file is never written over: it goes aside once and a new one takes its place.
    if (status.Corrupt() && attempt == 0 && moveAside()) continue;
    store_.reset();  // the next download opens the file afresh
    entries.push_back(NotWritten(status.Reason));
    return entries;
  }
  return entries;
}

THistoryStore* THistoryRecorder::Reader() {
  Wait();
  if (!enabled_ || path_.empty()) return nullptr;
  if (!store_) {
    if (!Exists(path_)) return nullptr;
    THistoryStatus status;
    store_ = THistoryStore::Open(path_, false, status);
  }
  return store_.get();
}

}  // namespace orvena
