#include "history/row_forecast.h"

namespace orvena {

TForecast RowForecast(THistoryStore& store, const THistoryRow& row) {
  std::vector<TForecastPoint> points;
  for (const THistoryPoint& point : row.Points)
    if (const auto day = DayOfIsoTime(point.Time()))
      points.push_back({*day, point.Quantity, point.Unlimited});
  std::optional<std::chrono::sys_days> invoicePeriod;
  if (const std::string last = store.NewestInvoicePeriodLast(row.Login); !last.empty())
    invoicePeriod = IsoDay(last);
  return Forecast(points, invoicePeriod);
}

}  // namespace orvena
