// The fast-internet (data device) page: four rows for lvRychly.
#pragma once

#include <string>
#include <string_view>

#include "common/regex.h"
#include "session/session_host.h"

namespace orvena {

// What the answer to the fast-internet request holds. A rejected serial number wins over
// the statement marker.
enum class TRychlyPageKind { Rejected, Statement, Missing };
TRychlyPageKind ClassifyRychlyPage(std::string_view page);

// The four rows of lvRychly: the date, the heading "Popis ", the free and the extra megabytes.
struct TRychlyPage {
  TUsageTable Rows;
  // Why the page could not be read (a pattern failed to search it); empty when it was read.
  // The rows are then empty.
  std::string Error;
};
// `limits` bound the searches of the page's patterns (for tests; by default the library's).
TRychlyPage ParseRychlyPage(std::string_view page, const TSearchLimits& limits = {});

}  // namespace orvena
