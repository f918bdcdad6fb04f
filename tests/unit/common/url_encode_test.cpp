#include "common/url_encode.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace orvena {
namespace {

TEST(UrlEncode, EncodesEveryByteOutsideTheSafeSet) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"/portal/dt", "%2Fportal%2Fdt"},
      {"-_.!~*'()", "-_.!~*'()"},
      {"a b", "a%20b"},
      {"p&w=d+x", "p%26w%3Dd%2Bx"},
      {std::string("\x9A"), "%9A"},  // š in Windows-1250
      {std::string("\x00\x7F", 2), "%00%7F"},
      {"AZaz09", "AZaz09"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
  EXPECT_EQ(UrlEncode("heslo š"_w), "heslo%20%9A");
}

}  // namespace
}  // namespace orvena
