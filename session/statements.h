// What the statements hold, as the parsers read them from the portal's pages. Every text
// is Windows-1250.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/packed_texts.h"

namespace orvena {

// One row of a usage table: a caption and an optional value. A caption that ends in one
// blank marks a heading row.
struct TUsageRow {
  std::string Caption;
  std::optional<std::string> Value;

  friend bool operator==(const TUsageRow&, const TUsageRow&) = default;
};
using TUsageTable = std::vector<TUsageRow>;

// One invoice entry of the invoices data page, as the portal writes it. The six texts stand
// in the entry itself (64 bytes): with six strings of their own, storing the entries of a
// long page cost more than finding them.
class TInvoiceEntry {
 public:
  TInvoiceEntry() = default;
  TInvoiceEntry(std::string_view variableSymbol, std::string_view amount,
                std::string_view amountDue, std::string_view issued, std::string_view dueDate,
                std::string_view currency)
      : texts_({variableSymbol, amount, amountDue, issued, dueDate, currency}) {}

  std::string_view VariableSymbol() const { return texts_[0]; }
  std::string_view Amount() const { return texts_[1]; }     // with a decimal point
  std::string_view AmountDue() const { return texts_[2]; }  // likewise, in the same currency
  // yyyymmdd; the billing period ends the day before.
  std::string_view Issued() const { return texts_[3]; }
  std::string_view DueDate() const { return texts_[4]; }   // yyyymmdd
  std::string_view Currency() const { return texts_[5]; }  // "EUR", or "SKK" for koruna

  bool IsSkk() const { return Currency() == "SKK"; }

  friend bool operator==(const TInvoiceEntry&, const TInvoiceEntry&) = default;

 private:
  TPackedTexts<6, 50> texts_;
};

// The usage table of one contract, as one usage page gave it.
struct TContractUsage {
  std::string Contract;  // the selected contract, else the phone number, else empty
  TUsageTable Table;

  friend bool operator==(const TContractUsage&, const TContractUsage&) = default;
};

// Everything one download read, for the front ends to keep or print.
struct TDownloadedStatements {
  std::string Login;
  std::vector<TContractUsage> Usage;  // in the order the pages were read
  std::optional<TUsageTable> Fast;    // the data-device rows, when that page was read
  std::string SerialNumber;           // of the data device
  std::optional<std::vector<TInvoiceEntry>> Invoices;  // when the data page was read

  bool Empty() const { return Usage.empty() && !Fast && !Invoices; }

  friend bool operator==(const TDownloadedStatements&, const TDownloadedStatements&) = default;
};

}  // namespace orvena
