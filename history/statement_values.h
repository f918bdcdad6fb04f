// What the history derives from a statement's texts: the statement's own date and an
// invoice's euro figures and billing period.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace orvena {

// The caption of the row that holds the statement's date, Windows-1250 and UTF-8.
inline constexpr std::string_view kStatedAtCaption = "Stav spotreby ku"_w;
inline constexpr std::string_view kStatedAtCaptionUtf8 = "Stav spotreby ku";

// "15.12.2026 06:00" -> "2026-12-15T06:00", "15.12.2026" -> "2026-12-15"; "" when the text
// does not begin with a calendar date.
std::string StatedAtIso(std::string_view dotted);

struct TInvoiceFigures {
  std::optional<double> Euro, EuroDue;
  std::optional<std::string> PeriodFirst, PeriodLast;  // ISO dates
};

// From the entry's texts as the portal wrote them (amounts with a decimal point, the issue
// date yyyymmdd, "EUR" or "SKK").
TInvoiceFigures InvoiceFiguresOf(std::string_view amount, std::string_view amountDue,
                                 std::string_view issued, std::string_view currency);

}  // namespace orvena
