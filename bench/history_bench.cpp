// The statement history: writing one download's history, and reading one chart's series out of
// ten years of daily downloads (3,650 downloads of 30 rows each).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/text.h"
#include "history/history_recorder.h"
#include "history/history_store.h"

namespace {

using namespace orvena;

constexpr int kDays = 3650;

// One day's download: two contracts of 13 rows and the data device's 4 rows (30 rows), and the
// last six invoices as the portal lists them.
TDownloadedStatements DayDownload(int day) {
  using namespace std::chrono;
  const year_month_day date{sys_days{2016y / December / 16} + days{day}};
  char dotted[32];
  std::snprintf(dotted, sizeof dotted, "%02u.%02u.%04d 06:00", static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
  TDownloadedStatements s;
  s.Login = "demo";
  for (const char* contract : {"0905123456", "0915987654"}) {
    TContractUsage usage{contract, {}};
    usage.Table.push_back({std::string("Stav spotreby pre telefónne číslo"_w), contract});
    usage.Table.push_back({std::string("Stav spotreby ku"_w), dotted});
    for (int row = 0; row < 11; ++row)
      usage.Table.push_back({std::string("Voľné dáta "_w) + std::to_string(row),
                             std::to_string(9000 - (day % 30) * 250 + row) + ",5 MB"});
    s.Usage.push_back(std::move(usage));
  }
  s.Fast = TUsageTable{{std::string("Stav spotreby ku"_w), dotted},
                       {std::string("Popis "_w), "Spotreba [MB]"},
                       {std::string("Voľné MB"_w), std::to_string(2048 - day % 30)},
                       {std::string("MB nad voľné"_w), "0"}};
  s.SerialNumber = "ZTE0012345";
  s.Invoices.emplace();
  for (int month = 0; month < 6; ++month) {
    const int index = day / 30 - month;
    s.Invoices->push_back({"20" + std::to_string(100000 + index), "25.5", month == 0 ? "25.5" : "0",
                           "20261216", "20261230", "EUR"});
  }
  return s;
}

// The ten-year file, made once for the whole run.
struct TTenYears {
  std::string Folder, Path;
  TTenYears() {
    char folder[] = "/tmp/orvena-history-bench-XXXXXX";
    Folder = ::mkdtemp(folder);
    Path = Folder + "/history.sqlite3";
    THistoryStatus status;
    auto store = THistoryStore::Open(Path, true, status);
    for (int day = 0; day < kDays; ++day)
      store->Record(DayDownload(day), HistoryTime(1481875200 + day * 86400));
  }
  ~TTenYears() { std::filesystem::remove_all(Folder); }
};

TTenYears& TenYears() {
  static TTenYears file;
  return file;
}

// A copy of the ten-year file to write into, so that the reads see ten years exactly.
std::string WritableCopy() {
  const std::string copy = TenYears().Folder + "/written.sqlite3";
  for (const char* suffix : {"", "-wal"}) {
    std::filesystem::remove(copy + suffix);
    if (std::filesystem::exists(TenYears().Path + suffix))
      std::filesystem::copy_file(TenYears().Path + suffix, copy + suffix);
  }
  std::filesystem::remove(copy + "-shm");
  return copy;
}

void BM_WriteOneDownload(benchmark::State& state) {
  THistoryStatus status;
  auto store = THistoryStore::Open(WritableCopy(), true, status);
  const TDownloadedStatements download = DayDownload(kDays);
  for (auto _ : state) {
    status = store->Record(download, "2026-12-16T08:00:00Z");
    if (!status.Ok()) state.SkipWithError("record failed");
  }
}
BENCHMARK(BM_WriteOneDownload)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// Through the recorder, as the front ends do: open the file, write, close.
void BM_WriteOneDownloadFromClosedFile(benchmark::State& state) {
  const TDownloadedStatements download = DayDownload(kDays);
  const std::string path = WritableCopy();
  for (auto _ : state) {
    THistoryRecorder recorder(path, true);
    if (!recorder.Record(download).empty()) state.SkipWithError("record failed");
  }
}
BENCHMARK(BM_WriteOneDownloadFromClosedFile)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_ReadTenYearsForOneChart(benchmark::State& state) {
  THistoryStatus status;
  auto store = THistoryStore::Open(TenYears().Path, false, status);
  std::size_t points = 0;
  for (auto _ : state) {
    const THistoryRow row = store->Series("demo", "0905123456", "Voľné dáta 3"_w);
    points = row.Points.size();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ReadTenYearsForOneChart)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The chart as the tab first shows it: open the file, then its series.
void BM_OpenAndReadTenYearsForOneChart(benchmark::State& state) {
  for (auto _ : state) {
    THistoryStatus status;
    auto store = THistoryStore::Open(TenYears().Path, false, status);
    const THistoryRow row = store->Series("demo", "0905123456", "Voľné dáta 3"_w);
    benchmark::DoNotOptimize(row.Points.size());
  }
}
BENCHMARK(BM_OpenAndReadTenYearsForOneChart)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
