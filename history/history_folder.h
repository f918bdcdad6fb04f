// Where the statement history lives: history.sqlite3 in the per-user data folder, or in the
// settings folder given with --settings-dir, so that one switch isolates a test or a portable
// installation.
#pragma once

#include <string>

#include "common/config.h"

namespace orvena {

inline constexpr const char* kHistoryFileName = "history.sqlite3";

// config.SettingsDir when given, else "Orvena" under $XDG_DATA_HOME (else ~/.local/share);
// with a trailing separator. Empty when the system names no home folder.
std::string HistoryFolder(const TConfig& config);

// HistoryFolder(config) + "history.sqlite3"; empty when there is no folder.
std::string HistoryFileName(const TConfig& config);

// Creates the folder and each missing level above it, private to their owner (0700).
// False when it neither exists nor can be made.
bool MakeHistoryFolder(const std::string& folder);

}  // namespace orvena
