// The usage page: its table of figures (phone number, date, usage cells) and its contract
// selector. Pure functions over Windows-1250 pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/regex.h"
#include "session/session_host.h"

namespace orvena {

// Puts a backslash before every "(" and ")", so that a caption matches itself in a pattern.
std::string EscapeParens(std::string_view text);

struct TUsagePage {
  TUsageTable Table;  // rows 0 and 1 plus cell rows
  std::optional<std::string>
      Contract;  // group 1 of the selected-contract pattern when row 0 came from it
  // Why the page could not be read (a pattern failed to search it); empty when it was read.
  // The table is then empty.
  std::string Error;
};
// `limits` bound the searches of the page's patterns (for tests; by default the library's).
TUsagePage ParseUsagePage(std::string_view page, const TSearchLimits& limits = {});

// The contracts of the selector that are not the one shown, in page order, and the customer
// identifier sent along with each of their requests.
struct TContractList {
  std::vector<std::string> Pending;
  std::optional<std::string> Customer;
  // Why the selector could not be read (a pattern failed to search the page); empty when it
  // was read. There are then no contracts and no customer.
  std::string Error;
};
// `limits` as for ParseUsagePage.
TContractList ParseContractList(std::string_view page, const TSearchLimits& limits = {});

}  // namespace orvena
