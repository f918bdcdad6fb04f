// The invoices pages: the e-bill root-node id of the first, the invoice entries of the second.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/invoice_format.h"
#include "common/regex.h"
#include "session/packed_texts.h"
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
// Its six texts stand in the row itself (128 bytes), as an entry's do.
class TInvoiceRow {
 public:
  TInvoiceRow() = default;
  TInvoiceRow(std::string_view caption, const std::array<std::string_view, 5>& subItems)
      : texts_({caption, subItems[0], subItems[1], subItems[2], subItems[3], subItems[4]}) {}

  std::string_view Caption() const { return texts_[0]; }
  // The five sub-items in column order.
  std::array<std::string_view, 5> SubItems() const {
    return {texts_[1], texts_[2], texts_[3], texts_[4], texts_[5]};
  }

  friend bool operator==(const TInvoiceRow&, const TInvoiceRow&) = default;

 private:
  TPackedTexts<6, 114> texts_;
};
TInvoiceRow InvoiceRow(const TInvoiceEntry& entry, const TNumberFormat& format);
std::vector<TInvoiceRow> ParseInvoiceEntries(std::string_view page, const TNumberFormat& format);

}  // namespace orvena
