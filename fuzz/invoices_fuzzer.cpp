// The invoices pages: the e-bill root-node id and the invoice entries with their dates and
// amounts formatted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/invoice_format.h"
#include "session/invoice_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  (void)orvena::FindRootNode(page);
  // The Slovak separators, and ones of more than a byte as some locales have them.
  static const orvena::TNumberFormat kSlovak;
  static const orvena::TNumberFormat kWide{"<dec>", "<thousands>"};
  (void)orvena::ParseInvoiceEntries(page, size % 2 ? kSlovak : kWide);
  return 0;
}
