#include "common/invoice_format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

// glibc's newlocale keeps the LOCPATH list it splits (argz) for good; not our leak, and
// only the Slovak-locale test below sets LOCPATH. Read by LeakSanitizer in sanitized builds.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:__argz_add_sep\n";
}

namespace orvena {
namespace {

TEST(FormatDate, RearrangesEightCharacters) {
  EXPECT_EQ(FormatDate("20100115"), "15.01.2010");
  EXPECT_EQ(FormatDate("abcdefgh"), "gh.ef.abcd");  // no check of the characters
  EXPECT_EQ(FormatDate("2010011"), "");
  EXPECT_EQ(FormatDate("201001150"), "");
  EXPECT_EQ(FormatDate(""), "");
}

TEST(FormatPeriod, MonthEndingTheDayBeforeTheIssueDate) {
  struct {
    const char* issue;
    const char* period;
  } const cases[] = {
      {"20100115", "15.12.2009 - 14.01.2010"},
      {"20100216", "16.01.2010 - 15.02.2010"},
      {"20100301", "29.01.2010 - 28.02.2010"},
      {"20100501", "31.03.2010 - 30.04.2010"},
      // The day before the issue date does not exist one month earlier: that month's last
      // day stands in for it, so the period starts on the first of the next month.
      {"20100331", "01.03.2010 - 30.03.2010"},
      {"20080331", "01.03.2008 - 30.03.2008"},
      {"20100401", "01.03.2010 - 31.03.2010"},
      {"20100101", "01.12.2009 - 31.12.2009"},
      // Not a calendar date, or not eight digits: no period.
      {"20100230", ""},
      {"20101301", ""},
      {"20100100", ""},
      {"00000115", ""},
      {"2010011x", ""},
      // The bytes just above "9" and just below "0".
      {"2010011:", ""},
      {"201001/5", ""},
      {"2010011", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPeriod(c.issue), c.period) << c.issue;
}

TEST(FormatPeriod, EveryIssueDateAsTheCalendarCountsIt) {
  // The period counted in days from an epoch, as the rule states it, for every day of a few
  // centuries and of the first and last years.
  using namespace std::chrono;
  const auto dotted = [](const year_month_day& d) {
    char text[16];
    std::snprintf(text, sizeof(text), "%02u.%02u.%04d", static_cast<unsigned>(d.day()),
                  static_cast<unsigned>(d.month()), static_cast<int>(d.year()));
    return std::string(text);
  };
  for (const auto& [first, last] : {std::pair{year{1} / 1 / 1, year{3} / 12 / 31},
                                    std::pair{year{1899} / 1 / 1, year{2101} / 12 / 31},
                                    std::pair{year{9998} / 1 / 1, year{9999} / 12 / 31}}) {
    for (sys_days day = sys_days{first}; day <= sys_days{last}; day += days{1}) {
      const year_month_day issue{day};
      const year_month_day end{day - days{1}};
      const year_month previous = year_month{end.year(), end.month()} - months{1};
      year_month_day from{previous.year(), previous.month(), end.day()};
      if (!from.ok()) from = year_month_day{previous / std::chrono::last};
      const std::string expected =
          dotted(year_month_day{sys_days{from} + days{1}}) + " - " + dotted(end);
      char text[16];
      std::snprintf(text, sizeof(text), "%04d%02u%02u", static_cast<int>(issue.year()),
                    static_cast<unsigned>(issue.month()), static_cast<unsigned>(issue.day()));
      ASSERT_EQ(FormatPeriod(text), expected) << text;
    }
  }
}

TEST(FormatAmount, EuroAndKorunaUnderSlovakSeparators) {
  const TNumberFormat slovak;  // decimal comma, no-break space between thousands
  struct {
    const char* text;
    bool isSkk;
    const char* result;  // UTF-8, U+00A0 between thousands
  } const cases[] = {
      {"25.5", false, "25,50 € / 768,21 Sk"},
      {"768.21", true, "25,50 € / 768,21 Sk"},
      {"0", false, "0,00 € / 0,00 Sk"},
      {"0", true, "0,00 € / 0,00 Sk"},
      {"0.00", true, "0,00 € / 0,00 Sk"},
      {"1234.5", false, "1\u00A0234,50 € / 37\u00A0190,55 Sk"},
      {"768.21", false, "768,21 € / 23\u00A0143,09 Sk"},
      {"1234567.891", false, "1\u00A0234\u00A0567,89 € / 37\u00A0192\u00A0592,28 Sk"},
      // Exact halves of a hundredth go to the even neighbour: 225.945 and 828.465 round
      // down, 376.575 rounds up.
      {"7.5", false, "7,50 € / 225,94 Sk"},
      {"27.5", false, "27,50 € / 828,46 Sk"},
      {"12.5", false, "12,50 € / 376,58 Sk"},
      {".5", false, "0,50 € / 15,06 Sk"},
      {"5.", false, "5,00 € / 150,63 Sk"},
      // Not one number: shown as it stands, first point made a comma, "0" appended.
      {"1.2.3", false, "1,2.30"},
      {"1.2.3", true, "1,2.30"},
      {".", false, ",0"},
      {"12a", false, "12a0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp1250ToUtf8(FormatAmount(c.text, c.isSkk, slovak)), c.result)
        << c.text << (c.isSkk ? " SKK" : " EUR");
}

TEST(FormatAmount, UsesTheGivenSeparators) {
  EXPECT_EQ(FormatAmount("1234.5", false, {".", ","}), "1,234.50 \x80 / 37,190.55 Sk");
  EXPECT_EQ(FormatAmount("1234.5", false, {",", ""}), "1234,50 \x80 / 37190,55 Sk");
  // The fallback writes a comma whatever the separators are.
  EXPECT_EQ(FormatAmount("1.2.3", false, {".", ","}), "1,2.30");
}

TEST(FormatNumber2, GroupsThousandsOfNegativeNumbersToo) {
  const TNumberFormat f{",", " "};
  EXPECT_EQ(FormatNumber2(-1234567.5L, f), "-1 234 567,50");
  EXPECT_EQ(FormatNumber2(999.999L, f), "1 000,00");
  EXPECT_EQ(FormatNumber2(100.0L, f), "100,00");
  // Amounts of any length keep all their digits and both decimals.
  const std::string big = FormatNumber2(std::ldexp(1.0L, 500), {",", ""});
  EXPECT_EQ(big.size(), 154u);
  EXPECT_EQ(big.substr(0, 10), "3273390607");
  EXPECT_EQ(big.substr(151), ",00");
}

// The digits of "%.2Lf" written by std::to_chars, which converts the exact binary value.
std::string ExactNumber2(long double value) {
  char digits[6000];
  const auto [end, ec] =
      std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(digits, end) : "?";
}

TEST(ConvertAmount, ReadsTheNumberAsFromCharsDoes) {
  std::mt19937_64 random(20100115);
  std::vector<std::string> texts = {"0",
                                    "0.00",
                                    "5.",
                                    ".5",
                                    "007.250",
                                    "999999999999999",
                                    "9999999999999999",
                                    "0.000000000000001",
                                    "1.2.3",
                                    "1e3",
                                    "-5",
                                    "+5",
                                    "."};
  for (int i = 0; i < 20000; ++i) {
    std::string text = std::to_string(random() % 100000000000000000ull);
    text.insert(random() % (text.size() + 1), ".");
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double expected = 0;
    std::string_view number = text;
    if (number.size() > 1 && number[0] == '+' && number[1] != '-') number.remove_prefix(1);
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), expected);
    const auto amount = ConvertAmount(text, false);
    if (ec != std::errc() || end != number.data() + number.size()) {
      EXPECT_FALSE(amount) << text;
    } else {
      ASSERT_TRUE(amount) << text;
      EXPECT_EQ(static_cast<double>(amount->Euro), expected) << text;
    }
  }
}

TEST(FormatNumber2, WritesTheDigitsOfTheExactValueRoundedHalfToEven) {
  const TNumberFormat plain{".", ""};
  std::vector<long double> values = {
      0.0L, -0.0L, -0.001L, 0.005L, 0.015L, 0.125L, -0.125L, 0.375L, 2.675L, 1e-30L,
      // Exact halves of a hundredth in binary, and their neighbours.
      0.125L, std::nextafter(0.125L, 1.0L), std::nextafter(0.125L, 0.0L), 1234.625L,
      // Around the end of the shortcut and far beyond it.
      9999999999.995L, 1e10L, 1e10L + 0.125L, 123456789012345.675L, 1e30L, -1e19L,
      std::ldexp(1.0L, 70)};
  // What the invoices give: amounts from the page and both conversions, rounded to cents.
  std::mt19937_64 random(30126);
  for (int i = 0; i < 20000; ++i) {
    const double page = static_cast<double>(random() % 100000000) / 1000.0;
    values.push_back(page);
    values.push_back(std::nearbyint(page * kSkkPerEuro / 0.01L) * 0.01L);
    values.push_back(std::nearbyint(page / kSkkPerEuro / 0.01L) * 0.01L);
    values.push_back(static_cast<long double>(random()) / (1ull << (random() % 64)));
  }
  for (const long double value : values)
    ASSERT_EQ(FormatNumber2(value, plain), ExactNumber2(value)) << static_cast<double>(value);
}

// FormatAmount as the list first worked it out: the text read by from_chars, the other
// currency in extended precision rounded to cents, both written as "%.2Lf" and grouped.
// Nothing for a text that is not one number.
std::optional<std::string> ExtendedPrecisionAmount(std::string_view text, bool isSkk,
                                                   const TNumberFormat& f) {
  double parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const long double value = parsed;
  const long double euro = isSkk ? std::rint(value / 30.126L / 0.01L) * 0.01L : value;
  const long double koruna = isSkk ? value : std::rint(value * 30.126L / 0.01L) * 0.01L;
  const auto grouped = [&f](std::string digits) {
    std::string out;
    if (digits.front() == '-') {
      out += '-';
      digits.erase(0, 1);
    }
    const std::size_t point = digits.find('.');
    for (std::size_t i = 0; i < point; ++i) {
      if (i > 0 && (point - i) % 3 == 0) out += f.Thousands;
      out += digits[i];
    }
    return out + f.Decimal + digits.substr(point + 1);
  };
  return grouped(ExactNumber2(euro)) + " \x80 / " + grouped(ExactNumber2(koruna)) + " Sk";
}

// The amounts reckoned in integer hundredths give the text of the extended-precision
// conversion: rounding halves both ways, zero, negative, large amounts and many decimals on
// both sides of the integer reckoning's reach, and a sweep of generated amounts.
TEST(FormatAmount, IntegerHundredthsGiveTheExtendedPrecisionText) {
  std::vector<std::string> texts = {"0",
                                    "0.0",
                                    "0.00",
                                    ".5",
                                    "5.",
                                    "0.01",
                                    "0.05",
                                    "0.99",
                                    "1",
                                    "2.5",
                                    "7.5",
                                    "12.5",
                                    "27.5",
                                    "12.50",
                                    "768.21",
                                    "961.02",
                                    "15.063",
                                    "1.005",
                                    "0.125",
                                    "1.125",
                                    "2.675",
                                    "0.015",
                                    "99999999.99",
                                    "100000000",
                                    "100000000.00",
                                    "99999999.995",
                                    "123456789012.34",
                                    "999999999999999",
                                    "9999999999999.99",
                                    "000000000000001.5",
                                    "0000000000000001.5",
                                    "1234567.891",
                                    "0.000000000000001",
                                    "-5",
                                    "-0",
                                    "-0.125",
                                    "-12.5",
                                    "-1234567.89"};
  // Every remainder of the conversions many times over, then amounts of any size.
  for (int hundredths = 0; hundredths < 70000; ++hundredths) {
    texts.push_back(std::to_string(hundredths / 100) + "." + std::to_string(hundredths / 10 % 10) +
                    std::to_string(hundredths % 10));
    if (hundredths % 10 == 0)
      texts.push_back(std::to_string(hundredths / 100) + "." +
                      std::to_string(hundredths / 10 % 10));
  }
  std::mt19937_64 random(30126);
  for (int i = 0; i < 60000; ++i) {
    std::string text = std::to_string(random() % (1ull << (random() % 50)));
    if (random() % 4 != 0)
      text.insert(text.size() - std::min<std::size_t>(text.size(), random() % 4), ".");
    texts.push_back(text);
  }
  for (const TNumberFormat& f : {TNumberFormat{}, TNumberFormat{".", ","}, TNumberFormat{",", ""}})
    for (const std::string& text : texts)
      for (const bool isSkk : {false, true}) {
        const auto expected = ExtendedPrecisionAmount(text, isSkk, f);
        ASSERT_TRUE(expected) << text;
        ASSERT_EQ(FormatAmount(text, isSkk, f), *expected) << text << (isSkk ? " SKK" : " EUR");
      }
}

// Makes sk_SK.UTF-8 the C numeric locale, as the window's toolkit does from the environment,
// and puts "C" back at the end. Where the machine has no Slovak locale it is compiled into a
// private folder that LOCPATH names.
class SlovakNumericLocale {
 public:
  SlovakNumericLocale() {
    if (setlocale(LC_NUMERIC, "sk_SK.UTF-8")) return;
    folder_ =
        std::filesystem::temp_directory_path() / ("orvena-numeric-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    const std::string command =
        "localedef -i sk_SK -f UTF-8 '" + (folder_ / "sk_SK.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      setenv("LOCPATH", folder_.c_str(), 1);
      setlocale(LC_NUMERIC, "sk_SK.UTF-8");
    }
  }
  ~SlovakNumericLocale() {
    setlocale(LC_NUMERIC, "C");
    if (!folder_.empty()) {
      unsetenv("LOCPATH");
      std::filesystem::remove_all(folder_);
    }
  }
  // The locale really writes a decimal comma.
  static bool Active() {
    char text[16];
    std::snprintf(text, sizeof(text), "%.1f", 1.5);
    return std::string(text) == "1,5";
  }

 private:
  std::filesystem::path folder_;
};

TEST(FormatAmount, DigitsDoNotFollowTheProcessLocale) {
  const SlovakNumericLocale slovak;
  ASSERT_TRUE(SlovakNumericLocale::Active()) << "no sk_SK.UTF-8 locale on this machine";
  const TNumberFormat f;  // decimal comma, no-break space between thousands
  // One to seven integer digits.
  struct {
    long double value;
    const char* text;  // UTF-8
  } const cases[] = {
      {1.5L, "1,50"},
      {12.25L, "12,25"},
      {123.4L, "123,40"},
      {1234.5L, "1\u00A0234,50"},
      {12345.67L, "12\u00A0345,67"},
      {123456.78L, "123\u00A0456,78"},
      {1234567.89L, "1\u00A0234\u00A0567,89"},
      {-1234.5L, "-1\u00A0234,50"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp1250ToUtf8(FormatNumber2(c.value, f)), c.text) << static_cast<double>(c.value);
  EXPECT_EQ(Cp1250ToUtf8(FormatAmount("1234.5", false, f)), "1\u00A0234,50 € / 37\u00A0190,55 Sk");
  EXPECT_EQ(Cp1250ToUtf8(FormatAmount("961.02", true, f)), "31,90 € / 961,02 Sk");
}

// Runs FromLocale under the given locale environment; restores the previous values.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const std::string& locpath, const std::string& lcAll) {
    Save("LOCPATH");
    Save("LC_ALL");
    setenv("LOCPATH", locpath.c_str(), 1);
    setenv("LC_ALL", lcAll.c_str(), 1);
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  void Save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(NumberFormatFromLocale, SlovakLocaleSeparatorsInWindows1250) {
  // glibc's Slovak locale separates thousands with U+202F, which Windows-1250 lacks. The
  // locale is compiled into a private folder, so the test does not depend on the machine's.
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvena-locale-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string command =
      "localedef -i sk_SK -f UTF-8 '" + (folder / "sk_SK.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(folder / "sk_SK.UTF-8")) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "localedef cannot build sk_SK.UTF-8 here";
  }
  {
    LocaleEnvironment env(folder.string(), "sk_SK.UTF-8");
    const TNumberFormat f = TNumberFormat::FromLocale();
    EXPECT_EQ(f.Decimal, ",");
    EXPECT_EQ(f.Thousands, "\xA0");
  }
  {
    LocaleEnvironment env(folder.string(), "C");
    const TNumberFormat f = TNumberFormat::FromLocale();
    EXPECT_EQ(f.Decimal, ".");
    EXPECT_EQ(f.Thousands, "");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvena
