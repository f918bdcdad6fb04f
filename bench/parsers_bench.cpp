// The page parsers on pages of growing size: the time per page must grow linearly with it.
#include <benchmark/benchmark.h>

#include <string>

#include "common/invoice_format.h"
#include "common/text.h"
#include "session/invoice_parser.h"
#include "session/usage_parser.h"

namespace {

using namespace orvena;

// A usage page with `rows` table rows: heading pairs, div-wrapped and plain cells.
std::string UsagePage(std::int64_t rows) {
  std::string page = "<html><body><form><table><tbody><tr><td>";
  page += "Stav spotreby pre telefónne číslo"_w;
  page += "</td><td class=\"value\">0905123456</td></tr><tr><td>";
  page += "Stav spotreby ku"_w;
  page += "</td><td class=\"value\">15.01.2010</td></tr></tbody></table>\n<table><tbody>\n";
  for (std::int64_t i = 0; i < rows; ++i) {
    if (i % 10 == 0)
      page += "<tr><th>Skupina</th><th>Zostatok</th></tr>\n";
    else if (i % 2 == 0)
      page += "<tr><td>Položka " + std::to_string(i) + "</td><td><div class=\"num\">" +
              std::to_string(i * 7) + " min</div></td></tr>\n";
    else
      page += "<tr><td class=\"c\">  Položka " + std::to_string(i) + " </td><td>" +
              std::to_string(i) + " SMS</td></tr>\n";
  }
  page += "</tbody></table></form></body></html>\n";
  return page;
}

// An invoices data page with `entries` entries in euro and in koruna.
std::string InvoicesPage(std::int64_t entries) {
  std::string page = "<script>\nvar data_invoices = [";
  for (std::int64_t i = 0; i < entries; ++i) {
    if (i > 0) page += ',';
    page += "[" + std::to_string(i) + ",2,'Fakt','" + std::to_string(1000000 + i) + "'," +
            std::to_string(i % 500) + ".5," + (i % 3 == 0 ? "0" : "12.34") +
            ",20100115,3,20100129,'" + (i % 2 == 0 ? "EUR" : "SKK") + "']";
  }
  page += "];\n</script>\n";
  return page;
}

void BM_ParseUsagePage(benchmark::State& state) {
  const std::string page = UsagePage(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ParseUsagePage(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetComplexityN(static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_ParseUsagePage)->RangeMultiplier(4)->Range(64, 64 << 10)->Complexity(benchmark::oN);

void BM_ParseInvoiceEntries(benchmark::State& state) {
  const std::string page = InvoicesPage(state.range(0));
  const TNumberFormat format;
  for (auto _ : state) benchmark::DoNotOptimize(ParseInvoiceEntries(page, format));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetComplexityN(static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_ParseInvoiceEntries)
    ->RangeMultiplier(4)
    ->Range(16, 16 << 10)
    ->Complexity(benchmark::oN);

}  // namespace
