// The usage page parser: the table of figures and the selected contract.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/usage_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const orvena::TUsagePage usage = orvena::ParseUsagePage(page);
  // The selected contract is a piece of the page.
  if (usage.Contract && page.find(*usage.Contract) == std::string_view::npos) __builtin_trap();
  return 0;
}
