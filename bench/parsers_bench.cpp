// Every page parser and worker rule on every generated page of bench/pages.h, at 4 KiB, 1 MiB
// and 16 MiB. Each run reports bytes per second (of processor time); the summary at the end
// gives, per parser and page, the throughput at each size and how much longer 16 MiB takes
// than 1 MiB: a linear parser stays near 16, and the target is at most 20. Two anchor rows,
// memchr and a copy of the page, show what the machine's memory gives the least of a parser.
//
//   parsers_bench [--benchmark_filter=REGEX] [other Google Benchmark options]
// Names read parser/page/size, for example "usage/long-tag-options/1MiB".
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/pages.h"
#include "common/invoice_format.h"
#include "net/charset_rule.h"
#include "net/refresh_rule.h"
#include "session/fast_parser.h"
#include "session/invoice_parser.h"
#include "session/usage_parser.h"

namespace {

using namespace orvena;
using bench::MakePage;
using bench::TPage;

struct TParser {
  const char* Name;
  TPage Realistic;
  std::function<void(std::string_view)> Run;
  bool HostilePages = true;  // false: the realistic page only
};

const std::vector<TParser>& Parsers() {
  static const TNumberFormat format;
  static const std::vector<TParser> parsers = {
      {"usage", TPage::Usage,
       [](std::string_view page) { benchmark::DoNotOptimize(ParseUsagePage(page)); }},
      {"contracts", TPage::Contracts,
       [](std::string_view page) { benchmark::DoNotOptimize(ParseContractList(page)); }},
      {"fast", TPage::Fast,
       [](std::string_view page) {
         benchmark::DoNotOptimize(ClassifyRychlyPage(page));
         benchmark::DoNotOptimize(ParseRychlyPage(page));
       }},
      // As the statement step reads a page: the entries kept, each row handed on and dropped.
      {"invoices", TPage::Invoices,
       [](std::string_view page) {
         benchmark::DoNotOptimize(FindRootNode(page));
         const TInvoiceEntries read = ReadInvoiceEntries(page);
         for (const TInvoiceEntry& entry : read.Entries)
           benchmark::DoNotOptimize(InvoiceRow(entry, format));
       }},
      // As orvena-cli parse reads one: every row kept.
      {"invoice-rows", TPage::Invoices,
       [](std::string_view page) { benchmark::DoNotOptimize(ParseInvoiceEntries(page, format)); }},
      {"charset", TPage::Charset,
       [](std::string_view page) { benchmark::DoNotOptimize(ApplyCharsetRule(page)); }},
      {"refresh", TPage::Refresh,
       [](std::string_view page) { benchmark::DoNotOptimize(FindRefreshTarget(page)); }},
      // Anchors: the least a parser does, on the page without markup. memchr reads the page
      // for a byte it does not hold; copy also hands the page on as a new string, as the
      // charset rule does with a page that declares none. A copy of 1 MiB is written into
      // the processor's caches and one of 16 MiB into memory, so its growth from one to the
      // other is what this machine's caches give any row that writes out what it reads.
      {"anchor-memchr", TPage::NoMarkup,
       [](std::string_view page) {
         benchmark::DoNotOptimize(std::memchr(page.data(), '\0', page.size()));
       },
       false},
      {"anchor-copy", TPage::NoMarkup,
       [](std::string_view page) {
         benchmark::DoNotOptimize(std::memchr(page.data(), '\0', page.size()));
         std::string copy(page);
         benchmark::DoNotOptimize(copy.data());
       },
       false},
  };
  return parsers;
}

constexpr TPage kHostilePages[] = {
    TPage::NoMarkup,     TPage::UnmatchedCells, TPage::LongSelection,    TPage::LongOptions,
    TPage::LongCustomer, TPage::LongRefresh,    TPage::UnterminatedMetas};

constexpr std::pair<std::size_t, const char*> kSizes[] = {
    {4u << 10, "4KiB"}, {1u << 20, "1MiB"}, {16u << 20, "16MiB"}};

// Pages are made once and shared by the parsers.
const std::string& Page(TPage kind, std::size_t size) {
  static std::map<std::pair<TPage, std::size_t>, std::string> cache;
  auto [it, added] = cache.try_emplace({kind, size});
  if (added) it->second = MakePage(kind, size);
  return it->second;
}

// From 1 MiB up, each run reads a page that is not in the processor's caches: the runs take
// turns over copies that fill 256 MiB, so that a 1 MiB page, which a cache holds, is measured
// as a 16 MiB page is and the growth from one to the other is the parser's own. (64 MiB was
// too little for a machine with 47 MiB of L2 and L3 caches.)
constexpr std::size_t kColdBytes = 256u << 20;

void RunParser(benchmark::State& state, const TParser* parser, TPage kind, std::size_t size) {
  const std::string& page = Page(kind, size);
  const std::size_t copies = size < (1u << 20) ? 1 : kColdBytes / size;
  const std::vector<std::string> pages(copies, page);
  std::size_t turn = 0;
  for (auto _ : state) {
    parser->Run(pages[turn]);
    turn = (turn + 1) % copies;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

// The console output, then the summary of throughput and growth.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const std::string name = run.benchmark_name();
      const auto cut = name.rfind('/');
      const double seconds =
          run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto& row = rows_[name.substr(0, cut)];
      row[name.substr(cut + 1)] = seconds;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-38s %12s %12s %12s %9s\n", "parser/page", "4KiB MiB/s", "1MiB MiB/s",
                "16MiB MiB/s", "16M/1M");
    for (const auto& [name, row] : rows_) {
      auto rate = [&](const char* size, double bytes) {
        const auto it = row.find(size);
        return it == row.end() ? -1.0 : bytes / it->second / (1 << 20);
      };
      const double small = rate("4KiB", 4 << 10);
      const double mid = rate("1MiB", 1 << 20);
      const double big = rate("16MiB", 16 << 20);
      const double growth = mid > 0 && big > 0 ? 16.0 * mid / big : -1.0;
      auto cell = [](double value) {
        char text[32] = "-";
        if (value >= 0) std::snprintf(text, sizeof(text), "%.1f", value);
        return std::string(text);
      };
      std::printf("%-38s %12s %12s %12s %9s%s\n", name.c_str(), cell(small).c_str(),
                  cell(mid).c_str(), cell(big).c_str(), cell(growth).c_str(),
                  growth > 20 ? "  NOT LINEAR" : "");
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process, as it does in a program that has run for a while:
  // otherwise the C library hands a large freed block back to the kernel, and every run of a
  // 16 MiB page (but not of a 1 MiB one) pays for fresh pages of its output.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  for (const TParser& parser : Parsers()) {
    std::vector<TPage> pages = {parser.Realistic};
    if (parser.HostilePages)
      pages.insert(pages.end(), std::begin(kHostilePages), std::end(kHostilePages));
    for (const TPage page : pages)
      for (const auto& [size, sizeName] : kSizes) {
        const std::string name =
            std::string(parser.Name) + "/" + bench::PageName(page) + "/" + sizeName;
        benchmark::RegisterBenchmark(name.c_str(), RunParser, &parser, page, size)
            ->Unit(benchmark::kMillisecond);
      }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
