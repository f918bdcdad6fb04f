// The invoices pages: the e-bill root-node id of the first, the invoice entries of the second.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/invoice_format.h"
#include "common/regex.h"
#include "session/statements.h"

namespace orvena {

// Group 1 of var system_rootnode='...'; in the page.
struct TRootNode {
  std::optional<std::string> Id;
  // Why the page could not be read (the pattern failed to search it); empty when it was read.
  std::string Error;
};
// `limits` bound the search of the pattern (for tests; by default the library's).
TRootNode FindRootNode(std::string_view page, const TSearchLimits& limits = {});

// The invoice entries of a data page, in page order.
struct TInvoiceEntries {
  std::vector<TInvoiceEntry> Entries;
  // Why the page could not be read (the pattern failed to search it); empty when it was read.
  // There are then no entries.
  std::string Error;
};
TInvoiceEntries ReadInvoiceEntries(std::string_view page, const TSearchLimits& limits = {});

// One row of lvFaktury: the period; amount, amount due, issue date, due date, variable symbol.
struct TInvoiceRow {
  std::string Caption;
  std::vector<std::string> SubItems;
};
TInvoiceRow InvoiceRow(const TInvoiceEntry& entry, const TNumberFormat& format);
std::vector<TInvoiceRow> ParseInvoiceEntries(std::string_view page, const TNumberFormat& format);

}  // namespace orvena
