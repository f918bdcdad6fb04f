#include "net/charset_rule.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "common/text.h"

namespace orvena {
namespace {

struct TCharsetCase {
  const char* what;
  std::string body;
  std::string declared;
  std::string expected;  // Windows-1250
};

// "ľščťžýáíé" in the encodings the portal and its proxies have been seen to use.
const std::string kUtf8 =
    "\xC4\xBE\xC5\xA1\xC4\x8D\xC5\xA5\xC5\xBE\xC3\xBD\xC3\xA1\xC3\xAD\xC3\xA9";
const std::string kCp1250(std::string("ľščťžýáíé"_w));
const std::string kOdd("\x81\x00\xFF</p>", 7);

class CharsetRule : public testing::TestWithParam<TCharsetCase> {};

TEST_P(CharsetRule, ConvertsAsDeclaredInTheBody) {
  const auto& c = GetParam();
  EXPECT_EQ(DeclaredCharset(c.body), c.declared);
  EXPECT_EQ(ApplyCharsetRule(c.body), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetRule,
    testing::Values(
        // No declaration: delivered byte for byte, even bytes that are not valid anywhere.
        TCharsetCase{"none", "<p>" + kCp1250 + kOdd, "", "<p>" + kCp1250 + kOdd},
        TCharsetCase{"quoted utf8", "<meta charset=\"utf-8\"><p>" + kUtf8, "UTF-8",
                     "<meta charset=\"utf-8\"><p>" + kCp1250},
        TCharsetCase{
            "unquoted utf8",
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />" + kUtf8,
            "UTF-8",
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />" + kCp1250},
        TCharsetCase{"upper case marker, name ends the body", kUtf8 + "CHARSET=Utf-8", "UTF-8",
                     kCp1250 + "CHARSET=Utf-8"},
        // The first declaration counts, a later one is ignored.
        TCharsetCase{"first wins", "charset=utf-8>" + kUtf8 + " charset=iso-8859-2>", "UTF-8",
                     "charset=utf-8>" + kCp1250 + " charset=iso-8859-2>"},
        TCharsetCase{"windows-1250 is kept", "charset=windows-1250\">" + kCp1250, "WINDOWS-1250",
                     "charset=windows-1250\">" + kCp1250},
        TCharsetCase{"latin2", "charset=ISO-8859-2>\xB5\xB9\xE8", "ISO-8859-2",
                     "charset=ISO-8859-2>" + std::string("ľšč"_w)},
        // Unknown names and an empty name are read as ISO-8859-1: "é" is E9 in both.
        TCharsetCase{"unknown name", "charset=x-klingon>\xE9", "X-KLINGON",
                     "charset=x-klingon>\xE9"},
        TCharsetCase{"empty name", "charset=\"\">\xE9", "", "charset=\"\">\xE9"},
        TCharsetCase{"blank after name", "charset=utf-8 />" + kUtf8, "UTF-8 ",
                     "charset=utf-8 />" + kCp1250}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace orvena
