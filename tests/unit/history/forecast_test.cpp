#include "history/forecast.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace orvena {
namespace {

using namespace std::chrono;

struct TPointCase {
  const char* time;
  double quantity;  // < 0: unlimited
};

struct TForecastCase {
  const char* name;
  std::vector<TPointCase> points;
  const char* invoicePeriodLast;  // "" without invoices
  const char* text;               // UTF-8
};

TEST(Forecast, OverSeriesOfOneRow) {
  const TForecastCase cases[] = {
      // The current period is 16.12.2026 - 15.01.2027.
      {"falling",
       {{"2026-12-16T06:00", 1000}, {"2026-12-20T06:00", 800}},
       "2026-12-15",
       "Pri tomto tempe sa minie 05.01.2027"},
      {"falling slowly",
       {{"2026-12-16T06:00", 1000}, {"2026-12-20T06:00", 990}},
       "2026-12-15",
       "Vystačí do konca obdobia"},
      {"flat",
       {{"2026-12-16", 500}, {"2026-12-18", 500}, {"2026-12-20", 500}},
       "2026-12-15",
       "Zostatok v tomto období neklesá"},
      {"rising",
       {{"2026-12-16", 100}, {"2026-12-20", 200}},
       "2026-12-15",
       "Zostatok v tomto období neklesá"},
      {"unlimited",
       {{"2026-12-16", 100}, {"2026-12-20", -1}},
       "2026-12-15",
       "Neobmedzený zostatok"},
      {"one point",
       {{"2026-12-20", 800}},
       "2026-12-15",
       "Na odhad treba aspoň dva stavy z tohto obdobia"},
      {"two points at one time",
       {{"2026-12-20T06:00", 900}, {"2026-12-20T06:00", 800}},
       "2026-12-15",
       "Na odhad treba aspoň dva stavy z tohto obdobia"},
      {"used up", {{"2026-12-16", 100}, {"2026-12-18", 0}}, "2026-12-15", "Zostatok je vyčerpaný"},
      // The average rate: the first and the newest point, whatever lies between.
      {"uneven",
       {{"2026-12-16", 1000}, {"2026-12-17", 400}, {"2026-12-20", 800}},
       "2026-12-15",
       "Pri tomto tempe sa minie 05.01.2027"},
      // A point of the previous period does not count.
      {"previous period ignored",
       {{"2026-12-10", 5000}, {"2026-12-16T06:00", 1000}, {"2026-12-20T06:00", 800}},
       "2026-12-15",
       "Pri tomto tempe sa minie 05.01.2027"},
      {"reaches zero on the last day",
       {{"2026-12-16", 3000}, {"2026-12-17", 2900}},
       "2026-12-15",
       "Pri tomto tempe sa minie 15.01.2027"},
      {"reaches zero the day after the end",
       {{"2026-12-16", 3100}, {"2026-12-17", 3000}},
       "2026-12-15",
       "Vystačí do konca obdobia"},
      // The newest invoice is two periods old: the period holding the newest point counts.
      {"invoice not out yet",
       {{"2026-12-16T06:00", 1000}, {"2026-12-20T06:00", 800}},
       "2026-10-15",
       "Pri tomto tempe sa minie 05.01.2027"},
      // Without invoices: the last 30 days, up to the end of the month.
      {"no invoices",
       {{"2026-11-01", 9000}, {"2026-12-01", 1000}, {"2026-12-11", 500}},
       "",
       "Pri tomto tempe sa minie 21.12.2026"},
      {"no invoices, lasts the month",
       {{"2026-12-01", 1000}, {"2026-12-11", 900}},
       "",
       "Vystačí do konca obdobia"},
  };
  for (const TForecastCase& c : cases) {
    std::vector<TForecastPoint> points;
    for (const TPointCase& p : c.points) {
      TForecastPoint point;
      point.Day = *DayOfIsoTime(p.time);
      if (p.quantity < 0)
        point.Unlimited = true;
      else
        point.Quantity = p.quantity;
      points.push_back(point);
    }
    std::optional<sys_days> invoice;
    if (*c.invoicePeriodLast) invoice = IsoDay(c.invoicePeriodLast);
    EXPECT_EQ(Cp1250ToUtf8(ForecastText(Forecast(points, invoice))), c.text) << c.name;
  }
}

TEST(Forecast, CurrentPeriod) {
  const auto day = [](const char* iso) { return *IsoDay(iso); };
  const auto period = CurrentPeriod(day("2026-12-20"), day("2026-12-15"));
  EXPECT_EQ(period.First, day("2026-12-16"));
  EXPECT_EQ(period.Last, day("2027-01-15"));
  // A month without the starting day ends with its last one.
  const auto february = CurrentPeriod(day("2027-02-10"), day("2027-01-30"));
  EXPECT_EQ(february.First, day("2027-01-31"));
  EXPECT_EQ(february.Last, day("2027-02-27"));
  const auto none = CurrentPeriod(day("2026-12-11"), std::nullopt);
  EXPECT_EQ(none.First, day("2026-11-11"));
  EXPECT_EQ(none.Last, day("2026-12-31"));
}

TEST(Forecast, IsoTimes) {
  EXPECT_EQ(DayOfIsoTime("1970-01-02"), 1.0);
  EXPECT_EQ(DayOfIsoTime("1970-01-01T06:00"), 0.25);
  EXPECT_EQ(DayOfIsoTime("1970-01-01T12:00:00Z"), 0.5);
  EXPECT_FALSE(DayOfIsoTime("2026-02-30"));
  EXPECT_FALSE(DayOfIsoTime("15.12.2026"));
  EXPECT_FALSE(DayOfIsoTime("2026-12-15T25:00"));
  EXPECT_EQ(DottedDay(*IsoDay("2027-01-05")), "05.01.2027");
}

}  // namespace
}  // namespace orvena
