// Writes downloads into a history file until it is killed, printing the number of each one
// once its transaction has been committed. The crash test kills it with SIGKILL.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/history_store.h"

int main(int argc, char** argv) {
  using namespace orvena;
  if (argc != 3) return 2;
  THistoryStatus status;
  auto store = THistoryStore::Open(argv[1], true, status);
  if (!store) {
    std::fprintf(stderr, "open: %s\n", status.Reason.c_str());
    return 1;
  }
  for (long n = std::atol(argv[2]);; ++n) {
    TDownloadedStatements s;
    s.Login = "crash-" + std::to_string(n);
    for (const char* contract : {"0905123456", "0915987654"}) {
      TContractUsage usage{contract, {}};
      usage.Table.push_back({"Stav spotreby ku", "16.12.2026 06:00"});
      for (int row = 1; row < 15; ++row)
        usage.Table.push_back({"Row " + std::to_string(row), std::to_string(n + row) + " MB"});
      s.Usage.push_back(std::move(usage));
    }
    s.Invoices = std::vector<TInvoiceEntry>{{"1", "10.5", "0", "20261116", "20261130", "EUR"},
                                            {"2", "12.5", "1", "20261216", "20261230", "EUR"}};
    status = store->Record(s, "2026-12-16T08:00:00Z");
    if (!status.Ok()) {
      std::fprintf(stderr, "record: %d\n", status.Code);
      return 1;
    }
    std::printf("%ld\n", n);
    std::fflush(stdout);
  }
}
