// The fast-internet (data device) page: its kind and its four rows.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/fast_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  (void)orvena::ClassifyRychlyPage(page);
  (void)orvena::ParseRychlyPage(page);
  return 0;
}
