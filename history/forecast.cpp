#include "history/forecast.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/text.h"

namespace orvena {
namespace {

using namespace std::chrono;

bool ReadInt(std::string_view text, std::size_t at, std::size_t length, int& value) {
  if (at + length > text.size()) return false;
  const char* begin = text.data() + at;
  for (std::size_t i = 0; i < length; ++i)
    if (begin[i] < '0' || begin[i] > '9') return false;
  return std::from_chars(begin, begin + length, value).ec == std::errc();
}

// One calendar month after `day`; a day the month lacks (31 January -> 31 February) becomes
// that month's last day.
sys_days MonthAfter(sys_days day) {
  const year_month_day ymd{day};
  const year_month next = year_month{ymd.year(), ymd.month()} + months{1};
  year_month_day to{next.year(), next.month(), ymd.day()};
  if (!to.ok()) to = year_month_day{next / last};
  return sys_days{to};
}

}  // namespace

std::optional<sys_days> IsoDay(std::string_view text) {
  int y = 0, m = 0, d = 0;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !ReadInt(text, 0, 4, y) ||
      !ReadInt(text, 5, 2, m) || !ReadInt(text, 8, 2, d))
    return std::nullopt;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

std::optional<double> DayOfIsoTime(std::string_view text) {
  const auto date = IsoDay(text);
  if (!date) return std::nullopt;
  double result = static_cast<double>(date->time_since_epoch().count());
  if (text.size() == 10) return result;
  int h = 0, min = 0, s = 0;
  if (text[10] != 'T' || text.size() < 16 || text[13] != ':' || !ReadInt(text, 11, 2, h) ||
      !ReadInt(text, 14, 2, min) || h > 23 || min > 59)
    return std::nullopt;
  if (text.size() >= 19 && text[16] == ':' && (!ReadInt(text, 17, 2, s) || s > 60))
    return std::nullopt;
  return result + (h * 3600 + min * 60 + s) / 86400.0;
}

std::string DottedDay(sys_days day) {
  const year_month_day ymd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
  return text;
}

TBillingPeriod CurrentPeriod(sys_days newest, std::optional<sys_days> newestInvoicePeriodLast) {
  if (!newestInvoicePeriodLast) {
    const year_month_day ymd{newest};
    return {newest - days{30}, sys_days{ymd.year() / ymd.month() / last}};
  }
  TBillingPeriod period;
  period.First = *newestInvoicePeriodLast + days{1};
  period.Last = MonthAfter(period.First) - days{1};
  // The invoice of a finished period may not be out yet: the period that holds the newest
  // point is the current one.
  while (period.Last < newest) {
    period.First = period.Last + days{1};
    period.Last = MonthAfter(period.First) - days{1};
  }
  return period;
}

TForecast Forecast(const std::vector<TForecastPoint>& points,
                   std::optional<sys_days> newestInvoicePeriodLast) {
  TForecast result;
  if (points.empty()) return result;
  const TForecastPoint& newest = points.back();
  const sys_days newestDay{days{static_cast<int>(std::floor(newest.Day))}};
  result.Period = CurrentPeriod(newestDay, newestInvoicePeriodLast);
  if (newest.Unlimited) {
    result.Kind = TForecastKind::Unlimited;
    return result;
  }
  const double from = static_cast<double>(result.Period.First.time_since_epoch().count());
  const TForecastPoint* first = nullptr;
  const TForecastPoint* last = nullptr;
  for (const TForecastPoint& point : points) {
    if (point.Day < from || !point.Quantity) continue;
    if (!first) first = &point;
    last = &point;
  }
  if (!first || first == last || last->Day <= first->Day) return result;  // TooFewPoints
  if (*last->Quantity <= 0) {
    result.Kind = TForecastKind::UsedUp;
    return result;
  }
  const double rate = (*first->Quantity - *last->Quantity) / (last->Day - first->Day);
  if (!(rate > 0)) {
    result.Kind = TForecastKind::NotFalling;
    return result;
  }
  const double zero = last->Day + *last->Quantity / rate;
  const double end = static_cast<double>(result.Period.Last.time_since_epoch().count()) + 1;
  if (zero >= end) {
    result.Kind = TForecastKind::LastsPastEnd;
    return result;
  }
  result.Kind = TForecastKind::RunsOut;
  result.Date = sys_days{days{static_cast<int>(std::floor(zero))}};
  return result;
}

std::string ForecastText(const TForecast& forecast) {
  switch (forecast.Kind) {
    case TForecastKind::RunsOut:
      return std::string("Pri tomto tempe sa minie "_w) + DottedDay(forecast.Date);
    case TForecastKind::LastsPastEnd:
      return std::string("Vystačí do konca obdobia"_w);
    case TForecastKind::UsedUp:
      return std::string("Zostatok je vyčerpaný"_w);
    case TForecastKind::NotFalling:
      return std::string("Zostatok v tomto období neklesá"_w);
    case TForecastKind::Unlimited:
      return std::string("Neobmedzený zostatok"_w);
    case TForecastKind::TooFewPoints:
      return std::string("Na odhad treba aspoň dva stavy z tohto obdobia"_w);
  }
  return {};
}

}  // namespace orvena
