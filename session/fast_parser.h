// The fast-internet (data device) page: four rows for lvRychly.
#pragma once

#include <string_view>

#include "session/session_host.h"

namespace orvena {

// What the answer to the fast-internet request holds. A rejected serial number wins over
// the statement marker.
enum class TRychlyPageKind { Rejected, Statement, Missing };
TRychlyPageKind ClassifyRychlyPage(std::string_view page);

// The four rows of lvRychly: the date, the heading "Popis ", the free and the extra megabytes.
TUsageTable ParseRychlyPage(std::string_view page);

}  // namespace orvena
