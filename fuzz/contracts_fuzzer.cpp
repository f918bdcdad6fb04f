// The contract selector of the usage page: the contracts still to fetch and the customer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/usage_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const orvena::TContractList contracts = orvena::ParseContractList(page);
  for (const auto& contract : contracts.Pending)
    if (contract.size() > size) __builtin_trap();
  return 0;
}
