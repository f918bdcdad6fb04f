#include "cli/log_entry.h"

namespace orvena::cli {
namespace {

std::string FormatLocal(std::time_t time, const char* format) {
  std::tm local{};
  localtime_r(&time, &local);
  char buffer[64];
  const auto n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

}  // namespace

std::string EntryTimestamp(std::time_t time) {
  return FormatLocal(time, "%d.%m.%Y %H:%M:%S");
}

std::string IsoLocalTime(std::time_t time) {
  return FormatLocal(time, "%Y-%m-%dT%H:%M:%S");
}

std::string_view KindName(TLogKind kind) {
  switch (kind) {
    case lkInfo:
      return "info";
    case lkSuccess:
      return "success";
    case lkError:
      return "error";
    case lkWarning:
      return "warning";
  }
  return "info";
}

}  // namespace orvena::cli
