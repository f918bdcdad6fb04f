#include "common/quantity.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace orvena {
namespace {

struct TQuantityCase {
  const char* text;  // UTF-8, as the statement shows it
  bool isQuantity;
  double value;
  const char* unit;
  bool unlimited;
};

TEST(ReadQuantity, StatementValues) {
  const TQuantityCase cases[] = {
      {"3 412,5 MB", true, 3412.5, "MB", false},
      {"3\u00A0412,5\u00A0MB", true, 3412.5, "MB", false},
      {"87 min", true, 87, "min", false},
      {"143", true, 143, "", false},
      {"1024.5", true, 1024.5, "", false},
      {"0", true, 0, "", false},
      {"0,00 €", true, 0, "€", false},
      {"9 870 MB", true, 9870, "MB", false},
      {"1 234 567,25 Sk", true, 1234567.25, "Sk", false},
      {"-12,5 €", true, -12.5, "€", false},
      {"  20  ", true, 20, "", false},
      {"5MB", true, 5, "MB", false},
      {"Neobmedzene", true, 0, "", true},
      {"neobmedzené", true, 0, "", true},
      // Not quantities: a date, a phone number, a sentence, groups that are no thousands.
      {"15.12.2026 06:00", false, 0, "", false},
      {"0905123456", false, 0, "", false},
      {"Spotreba [MB]", false, 0, "", false},
      {"1 2", false, 0, "", false},
      {"12 34", false, 0, "", false},
      {"5 MB nad limit", false, 0, "", false},
      {"", false, 0, "", false},
      {"MB", false, 0, "", false},
      {"1,2,3", false, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto q = ReadQuantity(*ToCp1250(c.text, "UTF-8"));
    ASSERT_EQ(q.has_value(), c.isQuantity);
    if (!q) continue;
    EXPECT_EQ(q->Unlimited, c.unlimited);
    EXPECT_EQ(q->Value.has_value(), !c.unlimited);
    if (q->Value) {
      EXPECT_DOUBLE_EQ(*q->Value, c.value);
    }
    EXPECT_EQ(Cp1250ToUtf8(q->Unit), c.unit);
  }
}

}  // namespace
}  // namespace orvena
