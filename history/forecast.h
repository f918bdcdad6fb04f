// When a falling allowance runs out: from the points of the current billing period, the day
// on which the remaining quantity would reach zero at the average rate so far. Pure functions.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvena {

// One stored value of a row, at a time counted in days since 1970-01-01 (with a fraction).
struct TForecastPoint {
  double Day = 0;
  std::optional<double> Quantity;  // none when the value is no number
  bool Unlimited = false;
};

struct TBillingPeriod {
  std::chrono::sys_days First;
  std::chrono::sys_days Last;  // the period's last day, inclusive
};

enum class TForecastKind {
  RunsOut,       // reaches zero on Date, within the period
  LastsPastEnd,  // at this rate it lasts past the period's end
  UsedUp,        // the newest value is zero already
  NotFalling,    // flat or rising within the period
  Unlimited,     // the newest value is unlimited
  TooFewPoints,  // fewer than two points, at two times, in the period
};

struct TForecast {
  TForecastKind Kind = TForecastKind::TooFewPoints;
  std::chrono::sys_days Date{};  // RunsOut: the day the quantity reaches zero
  TBillingPeriod Period{};
};

// The billing period that holds `newest`. With invoices it begins the day after the newest
// invoice's period ends and lasts one calendar month, moved on by whole periods until it holds
// `newest`; without invoices it is the 30 days up to `newest`, ending with its calendar month.
TBillingPeriod CurrentPeriod(std::chrono::sys_days newest,
                             std::optional<std::chrono::sys_days> newestInvoicePeriodLast);

// The forecast over the points of one row, oldest first.
TForecast Forecast(const std::vector<TForecastPoint>& points,
                   std::optional<std::chrono::sys_days> newestInvoicePeriodLast);

// "Pri tomto tempe sa minie 27.12.2026", "Vystačí do konca obdobia", ... (Windows-1250).
std::string ForecastText(const TForecast& forecast);

// "2026-12-16", "2026-12-16T06:00", "2026-12-16T08:20:32Z" as days since 1970-01-01;
// nothing when the text is no such time.
std::optional<double> DayOfIsoTime(std::string_view text);

// "2026-12-16" as a day; nothing when the text is no calendar date.
std::optional<std::chrono::sys_days> IsoDay(std::string_view text);

// "dd.mm.yyyy" of a day.
std::string DottedDay(std::chrono::sys_days day);

}  // namespace orvena
