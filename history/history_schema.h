// The history file's schema and its migrations. PRAGMA user_version holds the version; a new
// file runs every migration from the first, so that the path an old file takes is the one
// every file has taken.
#pragma once

#include <sqlite3.h>

namespace orvena {

inline constexpr int kHistorySchemaVersion = 2;

// The tables of the first version, as it was written (tests build old files from it).
const char* HistorySchemaVersion1();

// The result of bringing a database up to kHistorySchemaVersion.
enum class TMigration { Done, NewerFile, Failed };

// Runs the migrations the file lacks, each in a transaction of its own. `code` is the SQLite
// result code of a failure.
TMigration MigrateHistory(sqlite3* db, int& code);

// The file's PRAGMA user_version; -1 when it cannot be read.
int HistorySchemaOf(sqlite3* db, int& code);

}  // namespace orvena
