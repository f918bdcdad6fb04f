// A scenario account whose figures move from one sign-in to the next: sign-in n (from 0) is
// day n of a series, so its statements carry dates n x stepDays days later and every value
// with a fall per day lies that much lower. Gives the demo and the tests a history to show.
#pragma once

#include <string>
#include <string_view>

#include "portal/scenario.h"

namespace orvena {

// The account as it stands on day `day` of its series; the account itself without a series
// or on day 0.
TAccount SeriesDay(const TAccount& account, int day);

// The text with the first number in it lowered by `by`, never below zero, written in the
// text's own way (thousands blank, decimal comma or point, number of decimals).
std::string LoweredNumber(std::string_view text, double by);

// "15.12.2026 06:00" with the date `days` days later; other texts as they are.
std::string LaterDate(std::string_view text, int days);

}  // namespace orvena
