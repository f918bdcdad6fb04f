// Activity-log entries as orvena-cli records and prints them.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "session/session_host.h"

namespace orvena::cli {

struct TCliLogEntry {
  std::time_t Time = 0;
  std::string Text;  // Windows-1250, without the timestamp
  int Progress = -1;
  TLogKind Kind = lkInfo;
  bool History = false;  // the history's own warning: no statement is missing for it
};

// "15.12.2026 21:11:27": the local time of an entry as its text shows it.
std::string EntryTimestamp(std::time_t time);
// "2026-12-15T21:11:27": local time, ISO 8601 to the second.
std::string IsoLocalTime(std::time_t time);
// "info", "success", "error", "warning".
std::string_view KindName(TLogKind kind);

}  // namespace orvena::cli
