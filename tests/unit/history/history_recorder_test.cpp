#include "history/history_recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "history/history_folder.h"
#include "tests/support/process.h"
#include "tests/unit/history/history_fixtures.h"

namespace orvena {
namespace {

namespace fs = std::filesystem;
using test::SampleDownload;
using test::TTempDir;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> BrokenFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("history.sqlite3.broken-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HistoryRecorder, WritesIntoAPrivateFolderMadeOnFirstUse) {
  TTempDir dir;
  const std::string folder = dir.Path() + "/data/Orvena/";
  THistoryRecorder recorder(folder + "history.sqlite3", true);
  EXPECT_EQ(recorder.Reader(), nullptr);  // nothing there yet, and reading makes nothing
  EXPECT_FALSE(fs::exists(folder));

  EXPECT_TRUE(recorder.Record(SampleDownload()).empty());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder + "history.sqlite3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_NE(recorder.Reader(), nullptr);
  EXPECT_TRUE(recorder.Reader()->HasData("demo"));
}

TEST(HistoryRecorder, CorruptFileIsMovedAsideAndANewOneStarted) {
  TTempDir dir;
  const std::string path = dir.Path() + "/history.sqlite3";
  const std::string garbage(8192, 'x');
  std::ofstream(path, std::ios::binary) << garbage;
  std::ofstream(path + "-wal", std::ios::binary) << "stale log";

  THistoryRecorder recorder(path, true);
  const std::time_t when = 1797410432;  // 2026-12-16 08:40:32 UTC
  const auto entries = recorder.Record(SampleDownload(), when);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(entries[0]),
            "Súbor histórie výpisov bol poškodený; odložený je ako "
            "history.sqlite3.broken-20261216T084032Z a začína sa nová história.");
  // The old file is kept as it was, with its log beside it, and the new one holds the download.
  EXPECT_EQ(FileBytes(path + ".broken-20261216T084032Z"), garbage);
  EXPECT_EQ(FileBytes(path + ".broken-20261216T084032Z-wal"), "stale log");
  ASSERT_NE(recorder.Reader(), nullptr);
  EXPECT_TRUE(recorder.Reader()->HasData("demo"));

  // A second corrupt file in the same second never replaces the first one moved aside.
  THistoryRecorder again(dir.Path() + "/history.sqlite3", true);
  recorder = THistoryRecorder(path, true);  // closes the file
  std::ofstream(path, std::ios::binary | std::ios::trunc) << garbage;
  EXPECT_EQ(again.Record(SampleDownload(), when).size(), 1u);
  EXPECT_EQ(BrokenFiles(dir.Path()),
            (std::vector<std::string>{"history.sqlite3.broken-20261216T084032Z",
                                      "history.sqlite3.broken-20261216T084032Z-2",
                                      "history.sqlite3.broken-20261216T084032Z-wal"}));
}

TEST(HistoryRecorder, AFolderThatCannotBeMadeGivesOneWarning) {
  TTempDir dir;
  std::ofstream(dir.Path() + "/file") << "a file where the folder should be";
  THistoryRecorder recorder(dir.Path() + "/file/Orvena/history.sqlite3", true);
  const auto entries = recorder.Record(SampleDownload());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(entries[0]), "História výpisov sa nedala uložiť: priečinok " + dir.Path() +
                                          "/file/Orvena/ sa nedá vytvoriť");
  EXPECT_EQ(recorder.Reader(), nullptr);
}

// The points of the first usage row: one per download kept.
std::size_t PointsKept(THistoryRecorder& recorder) {
  THistoryStore* store = recorder.Reader();
  if (!store) return 0;
  THistoryFilter filter;
  filter.Login = "demo";
  const auto rows = store->Rows(TStatementKind::Usage, filter);
  return rows.empty() ? 0 : rows.front().Points.size();
}

TEST(HistoryRecorder, ADownloadStartedEarlyIsKeptOnceAndItsWarningsComeWithFinish) {
  TTempDir dir;
  const std::string path = dir.Path() + "/history.sqlite3";
  {
    THistoryRecorder recorder(path, true);
    recorder.Start(SampleDownload("demo", 16));
    EXPECT_TRUE(recorder.Finish(SampleDownload("demo", 16)).empty());
    EXPECT_EQ(PointsKept(recorder), 1u);  // kept once, not again by Finish
    // Without a Start, Finish keeps the download itself.
    EXPECT_TRUE(recorder.Finish(SampleDownload("demo", 17)).empty());
    EXPECT_EQ(PointsKept(recorder), 2u);
    // A recorder that is moved or goes away while keeping loses nothing.
    recorder.Start(SampleDownload("demo", 18));
    THistoryRecorder moved = std::move(recorder);
    moved.Start(SampleDownload("demo", 19));
  }
  THistoryRecorder reader(path, true);
  EXPECT_EQ(PointsKept(reader), 4u);

  // A history that cannot be written says so when the front end finishes, not before.
  std::ofstream(dir.Path() + "/file") << "a file where the folder should be";
  THistoryRecorder blocked(dir.Path() + "/file/Orvena/history.sqlite3", true);
  blocked.Start(SampleDownload());
  const auto entries = blocked.Finish(SampleDownload());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(entries[0]).rfind("História výpisov sa nedala uložiť: ", 0), 0u);
}

TEST(HistoryRecorder, OffKeepsNothing) {
  TTempDir dir;
  TConfig config;
  config.SettingsDir = dir.Path();
  EXPECT_TRUE(ApplyConfigText(config, "history = off\n").empty());
  EXPECT_FALSE(config.History);
  EXPECT_EQ(ApplyConfigText(config, "history = no\n").size(), 1u);
  EXPECT_TRUE(ParseCommandLine({"--history", "on"}, config).Config.History);

  THistoryRecorder recorder(config);
  EXPECT_FALSE(recorder.Enabled());
  EXPECT_TRUE(recorder.Record(SampleDownload()).empty());
  EXPECT_FALSE(fs::exists(dir.Path() + "/history.sqlite3"));
  EXPECT_EQ(recorder.Reader(), nullptr);
}

TEST(HistoryFolder, SettingsDirElseXdgDataHomeElseHome) {
  struct TCase {
    const char* settingsDir;
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* expected;
  };
  const TCase cases[] = {
      {"/portable", "/xdg", "/home/u", "/portable/history.sqlite3"},
      {"", "/xdg", "/home/u", "/xdg/Orvena/history.sqlite3"},
      {"", "relative/xdg", "/home/u", "/home/u/.local/share/Orvena/history.sqlite3"},
      {"", nullptr, "/home/u/", "/home/u/.local/share/Orvena/history.sqlite3"},
  };
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string xdgBefore = savedXdg ? savedXdg : "", homeBefore = savedHome ? savedHome : "";
  for (const TCase& c : cases) {
    TConfig config;
    config.SettingsDir = c.settingsDir;
    if (c.xdg)
      ::setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(HistoryFileName(config), c.expected);
  }
  if (savedXdg)
    ::setenv("XDG_DATA_HOME", xdgBefore.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", homeBefore.c_str(), 1);
}

}  // namespace
}  // namespace orvena
