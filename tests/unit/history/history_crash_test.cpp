// SIGKILL while downloads are being written: every download reported as committed is there
// afterwards, and no download is there in part.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "history/history_store.h"
#include "tests/support/process.h"

namespace orvena {
namespace {

// Starts the writer, kills it after `delay`, and returns what it printed.
std::string RunAndKill(const std::string& path, long first, std::chrono::milliseconds delay) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    const std::string start = std::to_string(first);
    ::execl(HISTORY_WRITE_LOOP_EXE, HISTORY_WRITE_LOOP_EXE, path.c_str(), start.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
  return text;
}

struct TStoredDownload {
  int Statements = 0, Rows = 0, Invoices = 0;
};

std::map<std::string, TStoredDownload> StoredDownloads(const std::string& path) {
  std::map<std::string, TStoredDownload> stored;
  {
    // As the program next opens it: a writer killed before its first commit left no tables.
    THistoryStatus status;
    EXPECT_TRUE(THistoryStore::Open(path, true, status)) << status.Code;
  }
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const char* sql =
      "SELECT d.login, (SELECT COUNT(*) FROM statement s WHERE s.download_id = d.id), "
      "(SELECT COUNT(*) FROM statement s JOIN statement_row r ON r.statement_id = s.id "
      "WHERE s.download_id = d.id), "
      "(SELECT COUNT(*) FROM invoice i WHERE i.login = d.login) FROM download d";
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    stored[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = {
        sqlite3_column_int(stmt, 1), sqlite3_column_int(stmt, 2), sqlite3_column_int(stmt, 3)};
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return stored;
}

TEST(HistoryCrash, KillDuringWritesLosesNoCommittedDownloadAndLeavesNoPartialOne) {
  test::TTempDir dir;
  const std::string path = dir.Path() + "/history.sqlite3";
  std::mt19937 random(20261216);
  std::set<std::string> committed;
  long first = 0;
  for (int round = 0; round < 12; ++round) {
    const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<>(20, 250)(random));
    std::istringstream printed(RunAndKill(path, first, delay));
    for (std::string line; std::getline(printed, line);) committed.insert("crash-" + line);
    first += 1000000;  // a killed writer may have committed one download it did not report

    const auto stored = StoredDownloads(path);
    for (const auto& login : committed) EXPECT_TRUE(stored.count(login)) << login;
    for (const auto& [login, download] : stored) {
      EXPECT_EQ(download.Statements, 2) << login;
      EXPECT_EQ(download.Rows, 30) << login;
      EXPECT_EQ(download.Invoices, 2) << login;
    }
  }
  EXPECT_GT(committed.size(), 12u);  // the writer got going between the kills
}

}  // namespace
}  // namespace orvena
