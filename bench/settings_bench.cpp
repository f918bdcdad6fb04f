// The settings store: load and save of N accounts must grow linearly with N. The saves
// are measured twice: on a memory file system, where fsync costs nothing, and on the disk
// of the temporary folder, where the difference is the disk's cost of the fsync.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accounts/accounts_file.h"
#include "common/ini_store.h"
#include "common/settings_file.h"

namespace {

using namespace orvena;
namespace fs = std::filesystem;

std::vector<TKonto> Accounts(std::int64_t count) {
  std::vector<TKonto> accounts;
  for (std::int64_t k = 0; k < count; ++k) {
    TKonto konto;
    konto.Login = "konto" + std::to_string(100000 + k);
    konto.Pass = "heslo-" + std::to_string(k * 7919 % 100000);
    konto.ID = std::to_string(1000 + k % 9000);
    konto.Orvena = true;
    konto.Faktury = k % 2 == 0;
    konto.Rychly = k % 3 == 0;
    konto.SN = konto.Rychly ? "SN" + std::to_string(k) : std::string();
    konto.WebPID = std::to_string(10000 + k % 90000);
    accounts.push_back(std::move(konto));
  }
  return accounts;
}

// A fresh folder under `base`, removed at the end of the benchmark.
class TFolder {
 public:
  explicit TFolder(const fs::path& base) {
    std::string pattern = (base / "orvena-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;
  bool Ok() const { return !path_.empty(); }
  std::string File() const { return (path_ / "settings.dat").string(); }

 private:
  fs::path path_;
};

// Where fsync is free; nothing when the system has no such folder.
fs::path MemoryFolder() {
  std::error_code ec;
  return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::path();
}

void Counters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

// The store alone: text to accounts, accounts to text.
void BM_StoreRead(benchmark::State& state) {
  TMemIniFile written;
  WriteAccounts(written, Accounts(state.range(0)));
  const std::string text = written.GetText();
  for (auto _ : state) {
    TMemIniFile store;
    store.SetText(text);
    benchmark::DoNotOptimize(ReadAccounts(store));
  }
  Counters(state);
}
BENCHMARK(BM_StoreRead)->Arg(10)->Arg(1000)->Arg(4000)->Complexity(benchmark::oN);

void BM_StoreWrite(benchmark::State& state) {
  const std::vector<TKonto> accounts = Accounts(state.range(0));
  for (auto _ : state) {
    TMemIniFile store;
    WriteAccounts(store, accounts);
    benchmark::DoNotOptimize(store.GetText());
  }
  Counters(state);
}
BENCHMARK(BM_StoreWrite)->Arg(10)->Arg(1000)->Arg(4000)->Complexity(benchmark::oN);

// The file as the program reads it: decrypted, parsed, accounts taken.
void BM_LoadAccounts(benchmark::State& state) {
  TFolder folder(fs::temp_directory_path());
  if (!folder.Ok() || !SaveAccounts(folder.File(), Accounts(state.range(0)), "konto100000")) {
    state.SkipWithError("cannot write the settings file");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(LoadAccounts(folder.File()));
  Counters(state);
}
BENCHMARK(BM_LoadAccounts)->Arg(10)->Arg(1000)->Arg(4000)->Complexity(benchmark::oN);

void SaveInto(benchmark::State& state, const fs::path& base) {
  if (base.empty()) {
    state.SkipWithError("no memory file system");
    return;
  }
  TFolder folder(base);
  const std::vector<TKonto> accounts = Accounts(state.range(0));
  if (!folder.Ok()) {
    state.SkipWithError("cannot make a folder");
    return;
  }
  for (auto _ : state) {
    if (!SaveAccounts(folder.File(), accounts, "konto100000")) {
      state.SkipWithError("save failed");
      return;
    }
  }
  Counters(state);
}

// Backup, encryption, write and rename, without the disk's cost of the fsync.
void BM_SaveAccountsNoSync(benchmark::State& state) {
  SaveInto(state, MemoryFolder());
}
BENCHMARK(BM_SaveAccountsNoSync)->Arg(10)->Arg(1000)->Arg(4000)->Complexity(benchmark::oN);

// The same with the fsync of the file and its folder on the disk.
void BM_SaveAccountsWithSync(benchmark::State& state) {
  SaveInto(state, fs::temp_directory_path());
}
BENCHMARK(BM_SaveAccountsWithSync)->Arg(10)->Arg(1000)->UseRealTime();

}  // namespace
