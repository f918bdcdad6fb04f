// What the statements hold, as the parsers read them from the portal's pages. Every text
// is Windows-1250.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvena {

// One row of a usage table: a caption and an optional value. A caption that ends in one
// blank marks a heading row.
struct TUsageRow {
  std::string Caption;
  std::optional<std::string> Value;
};
using TUsageTable = std::vector<TUsageRow>;

// One invoice entry of the invoices data page, as the portal writes it.
struct TInvoiceEntry {
  std::string VariableSymbol;
  std::string Amount;     // with a decimal point, in the entry's currency
  std::string AmountDue;  // likewise
  std::string Issued;     // yyyymmdd; the billing period ends the day before
  std::string DueDate;    // yyyymmdd
  std::string Currency;   // "EUR", or "SKK" for koruna

  bool IsSkk() const { return Currency == "SKK"; }
};

// The usage table of one contract, as one usage page gave it.
struct TContractUsage {
  std::string Contract;  // the selected contract, else the phone number, else empty
  TUsageTable Table;
};

// Everything one download read, for the front ends to keep or print.
struct TDownloadedStatements {
  std::string Login;
  std::vector<TContractUsage> Usage;  // in the order the pages were read
  std::optional<TUsageTable> Fast;    // the data-device rows, when that page was read
  std::string SerialNumber;           // of the data device
  std::optional<std::vector<TInvoiceEntry>> Invoices;  // when the data page was read

  bool Empty() const { return Usage.empty() && !Fast && !Invoices; }
};

}  // namespace orvena
