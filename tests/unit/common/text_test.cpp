#include "common/text.h"

#include <gtest/gtest.h>

namespace orvena {
namespace {

TEST(Cp1250, LiteralsBecomeWindows1250AtCompileTime) {
  constexpr auto signedIn = "<label>Prihlásený</label>"_w;
  static_assert(signedIn.size() == 25);
  EXPECT_EQ(signedIn, "<label>Prihl\xE1sen\xFD</label>");
  EXPECT_EQ("šťžľčďňô€"_w, "\x9A\x9D\x9E\xBE\xE8\xEF\xF2\xF4\x80");
  EXPECT_EQ(">ID\u00A0\u00A0\u00A0</label>"_w, ">ID\xA0\xA0\xA0</label>");
}

TEST(Cp1250, EveryDefinedByteRoundTripsThroughUtf8AndAgreesWithIconv) {
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const auto viaIconv = ToCp1250(Cp1250ToUtf8(one), "UTF-8");
    ASSERT_TRUE(viaIconv.has_value());
    const bool undefined = b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
    if (undefined) {
      EXPECT_EQ(Cp1250ToUtf8(one), "\xEF\xBF\xBD") << b;
      continue;
    }
    EXPECT_EQ(*viaIconv, one) << "byte " << b;
    // Our table and iconv's agree on the way to UTF-8 too.
    const auto back = ToCp1250(one, "WINDOWS-1250");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, one);
    EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(one)), one);
  }
}

TEST(Cp1250, ConvertsFromNamedCharsets) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"utf-8", "\xC5\xA0trba", "\x8Atrba"}, {"UTF-8", "plain", "plain"},
      {"ISO-8859-2", "\xA9", "\x8A"},  // Š
      {"iso-8859-1", "\xE1", "\xE1"},  // á
      {"windows-1250", "\x9A", "\x9A"},
  };
  for (const auto& c : cases) {
    const auto out = ToCp1250(c.bytes, c.charset);
    ASSERT_TRUE(out.has_value()) << c.charset;
    EXPECT_EQ(*out, c.expected) << c.charset;
  }
  EXPECT_FALSE(ToCp1250("x", "NO-SUCH-CHARSET-42").has_value());
}

TEST(Cp1250, CharactersOutsideTheCodePageDoNotBreakConversion) {
  EXPECT_EQ(Utf8ToCp1250("a\xE2\x82\xAC"
                         "b"),
            "a\x80"
            "b");  // euro sign exists
  const auto out = Utf8ToCp1250(
      "x\xE4\xB8\xAD"
      "y");  // a CJK character does not
  EXPECT_EQ(out.front(), 'x');
  EXPECT_EQ(out.back(), 'y');
  EXPECT_EQ(Utf8ToCp1250("bad\xFF"), "bad?");
}

}  // namespace
}  // namespace orvena
