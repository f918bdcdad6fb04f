#include "common/invoice_format.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/text.h"

namespace orvena {
namespace {

// Maps one separator of the locale into Windows-1250. Each character that the code page
// cannot hold becomes the no-break space, which is what Slovak settings show on Windows.
std::string SeparatorToCp1250(std::string_view text, std::string_view codeset) {
  if (text.empty()) return {};
  std::string utf8;
  if (codeset == "UTF-8" || codeset == "utf8") {
    utf8 = std::string(text);
  } else {
    // Other code sets go through Windows-1250 first; what it cannot hold comes back as "?".
    const auto converted = ToCp1250(text, codeset);
    return converted ? *converted : std::string(text);
  }
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
    if (i + len > utf8.size()) len = utf8.size() - i;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    const auto byte = cp1250_detail::ByteOf(cp);
    out += byte ? static_cast<char>(*byte) : '\xA0';
    i += len;
  }
  return out;
}

bool IsNumberText(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  return true;
}

// A plain decimal (digits with at most one point, 15 digits at most) as from_chars reads it:
// the digits as an integer over a power of ten, both exact in a double, so that the one
// rounding of the division gives the correctly rounded value that from_chars gives.
std::optional<double> ParsePlainDecimal(std::string_view text) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::uint64_t digits = 0;
  int count = 0;
  int decimals = 0;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
      decimals += point ? 1 : 0;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
    if (count > 15) return std::nullopt;
  }
  if (count == 0) return std::nullopt;
  return static_cast<double>(digits) / kPowersOfTen[decimals];
}

// The text as a number with "." as the decimal separator, whatever the locale says.
std::optional<double> ParseDecimal(std::string_view text) {
  if (const auto plain = ParsePlainDecimal(text)) return plain;
  if (!IsNumberText(text)) return std::nullopt;
  if (text.front() == '+' && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// To hundredths, an exact half going to the even neighbour.
long double RoundToCents(long double value) {
  // rint rounds as nearbyint does; it may also raise the inexact flag, which nothing reads,
  // and spares saving and restoring the floating-point environment for every amount.
  return std::rint(value / 0.01L) * 0.01L;
}

// A date of the proleptic Gregorian calendar (the one std::chrono reckons in) by its fields.
// Plain integers: std::chrono::year_month_day packs its fields into a 16-bit year and two
// bytes, and a date written field by field and then read whole stalled the processor on
// every date.
struct TDate {
  int Year = 0;
  unsigned Month = 0;  // 1..12
  unsigned Day = 0;    // 1..31
};

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned DaysInMonth(int year, unsigned month) {
  static constexpr unsigned char kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The month before `date`'s month, the day left as it is.
TDate MonthBefore(TDate date) {
  if (date.Month == 1) return {date.Year - 1, 12, date.Day};
  return {date.Year, date.Month - 1, date.Day};
}

// "yyyymmdd" of a calendar date with a year from 1 into `date`; false for any other text.
bool ParseDate8(std::string_view text, TDate& date) {
  if (text.size() != 8) return false;
  // All eight bytes checked at once: each is a digit when its high half is 3 and its low half
  // stays below 16 with 6 added (so at most 9).
  std::uint64_t word;
  std::memcpy(&word, text.data(), 8);
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0, kThrees = 0x3030303030303030,
                          kSixes = 0x0606060606060606;
  if ((word & kHigh) != kThrees || ((word + kSixes) & kHigh) != kThrees) return false;
  const auto digit = [&text](std::size_t i) { return text[i] - '0'; };
  const int y = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
  const auto m = static_cast<unsigned>(digit(4) * 10 + digit(5));
  const auto d = static_cast<unsigned>(digit(6) * 10 + digit(7));
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  date = {y, m, d};
  return true;
}

// "00" to "99", two characters each.
constexpr auto kTwoDigits = [] {
  std::array<char, 200> digits{};
  for (int i = 0; i < 100; ++i) {
    digits[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    digits[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return digits;
}();

// Two digits of `value` (0..99) at `out`.
void PutTwoDigits(char* out, unsigned value) {
  std::memcpy(out, &kTwoDigits[2 * (value % 100)], 2);
}

// Four digits of a year 1..9999 at `out`.
void PutYear(char* out, int year) {
  PutTwoDigits(out, static_cast<unsigned>(year / 100));
  PutTwoDigits(out + 2, static_cast<unsigned>(year % 100));
}

// A date as "dd.mm.yyyy" at `out` (ten characters). The years of the dates here stay within
// 0..9999: they come from eight digits, one month at most before them.
void PutDottedDate(char* out, const TDate& date) {
  PutTwoDigits(out, date.Day);
  out[2] = '.';
  PutTwoDigits(out + 3, date.Month);
  out[5] = '.';
  PutYear(out + 6, date.Year);
}

std::string IsoText(const TDate& date) {
  std::string out(10, '-');
  PutYear(out.data(), date.Year);
  PutTwoDigits(out.data() + 5, date.Month);
  PutTwoDigits(out.data() + 8, date.Day);
  return out;
}

// The billing period that ends the day before the issue date and begins one calendar month
// earlier, into `start` and `end`; false when the text is no calendar date.
bool PeriodOf(std::string_view text, TDate& start, TDate& end) {
  if (!ParseDate8(text, end)) return false;
  if (end.Day > 1) {
    --end.Day;
  } else {
    end = MonthBefore(end);
    end.Day = DaysInMonth(end.Year, end.Month);
  }
  // The same day one month back may not exist (30 March -> 30 February): take that
  // month's last day instead, so the period starts on the first of the next month.
  const TDate previous = MonthBefore(end);
  start = end.Day < DaysInMonth(previous.Year, previous.Month)
              ? TDate{previous.Year, previous.Month, end.Day + 1}
              : TDate{end.Year, end.Month, 1};
  return true;
}

}  // namespace

TNumberFormat TNumberFormat::FromLocale() {
  TNumberFormat format;
  locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    // An unusable locale setting: C conventions, as programs fall back to.
    return {".", ""};
  }
  const std::string codeset = nl_langinfo_l(CODESET, locale);
  format.Decimal = SeparatorToCp1250(nl_langinfo_l(RADIXCHAR, locale), codeset);
  format.Thousands = SeparatorToCp1250(nl_langinfo_l(THOUSEP, locale), codeset);
  freelocale(locale);
  if (format.Decimal.empty()) format.Decimal.assign(1, '.');
  return format;
}

bool PutDate(char* out, std::string_view text) {
  if (text.size() != 8) return false;
  std::memcpy(out, text.data() + 6, 2);
  out[2] = '.';
  std::memcpy(out + 3, text.data() + 4, 2);
  out[5] = '.';
  std::memcpy(out + 6, text.data(), 4);
  return true;
}

std::string FormatDate(std::string_view text) {
  char out[10];
  return PutDate(out, text) ? std::string(out, sizeof(out)) : std::string();
}

bool PutPeriod(char* out, std::string_view text) {
  TDate start, end;
  if (!PeriodOf(text, start, end)) return false;
  PutDottedDate(out, start);
  std::memcpy(out + 10, " - ", 3);
  PutDottedDate(out + 13, end);
  return true;
}

std::string FormatPeriod(std::string_view text) {
  char out[23];
  return PutPeriod(out, text) ? std::string(out, sizeof(out)) : std::string();
}

std::string IsoDate(std::string_view text) {
  TDate date;
  return ParseDate8(text, date) ? IsoText(date) : std::string();
}

std::optional<std::pair<std::string, std::string>> IsoPeriod(std::string_view text) {
  TDate start, end;
  if (!PeriodOf(text, start, end)) return std::nullopt;
  return std::pair{IsoText(start), IsoText(end)};
}

namespace {

// |value| in hundredths, rounded as printf's "%.2Lf" rounds it (the exact binary value, a tie
// going to the even neighbour); nothing where this shortcut cannot be sure, which leaves the
// exact conversion to decide. It reckons in double precision, which is fast: below 10^10 the
// hundredths come out less than 3 * 10^-4 off, so only a value within 10^-3 of a half may
// round either way. Amounts of cents, as the conversions give them, are never near one.
std::optional<std::uint64_t> HundredthsOf(long double value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  if (!(magnitude < 1e10)) return std::nullopt;  // NaN too
  const double scaled = magnitude * 100.0;
  const auto whole = static_cast<std::uint64_t>(scaled);
  const double fraction = scaled - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) < 1e-3) return std::nullopt;
  return whole + (fraction > 0.5 ? 1 : 0);
}

// Appends the number `digits` (an optional minus sign, digits, an optional point and its
// decimals) with the separators of `format`.
void AppendGrouped(std::string& out, std::string_view digits, const TNumberFormat& format) {
  if (!digits.empty() && digits.front() == '-') {
    out += '-';
    digits.remove_prefix(1);
  }
  const auto point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += format.Thousands;
    out += whole[i];
  }
  if (point != std::string_view::npos) out.append(format.Decimal).append(digits.substr(point + 1));
}

// Writes `hundredths` as a number with two decimals and the separators of `format` (each of
// four bytes at most) backwards, ending just before `end`; returns where it begins. At most
// 10^12 hundredths: 11 digits before the point, so 3 thousands separators, 30 bytes at most.
char* PutHundredthsBefore(char* end, std::uint64_t hundredths, bool negative,
                          const TNumberFormat& format) {
  char* p = end;
  // Byte by byte: a separator is a byte or two, fewer than a call to memcpy costs.
  const auto put = [&p](std::string_view text) {
    for (std::size_t i = text.size(); i-- > 0;) *--p = text[i];
  };
  const auto putThree = [&p](unsigned group) {
    p -= 3;
    p[0] = static_cast<char>('0' + group / 100);
    PutTwoDigits(p + 1, group % 100);
  };
  p -= 2;
  PutTwoDigits(p, static_cast<unsigned>(hundredths % 100));
  put(format.Decimal);
  // Three digits at a time, then the one to three of the leading group.
  std::uint64_t whole = hundredths / 100;
  for (; whole >= 1000; whole /= 1000) {
    putThree(static_cast<unsigned>(whole % 1000));
    put(format.Thousands);
  }
  const auto lead = static_cast<unsigned>(whole);
  if (lead >= 100) {
    putThree(lead);
  } else if (lead >= 10) {
    p -= 2;
    PutTwoDigits(p, lead);
  } else {
    *--p = static_cast<char>('0' + lead);
  }
  if (negative) *--p = '-';
  return p;
}

// Appends `hundredths` as a number with two decimals and the separators of `format`.
void AppendHundredths(std::string& out, std::uint64_t hundredths, bool negative,
                      const TNumberFormat& format) {
  char text[64];
  char* const end = text + sizeof(text);
  const char* begin = PutHundredthsBefore(end, hundredths, negative, format);
  out.append(begin, static_cast<std::size_t>(end - begin));
}

void AppendNumber2(std::string& out, long double value, const TNumberFormat& format) {
  // The separators of a regional setting are a character or two; longer ones take the long way.
  if (format.Decimal.size() <= 4 && format.Thousands.size() <= 4)
    if (const auto hundredths = HundredthsOf(value))
      return AppendHundredths(out, *hundredths, std::signbit(value), format);
  // std::to_chars writes the digits whatever the process locale says: a window toolkit sets
  // LC_NUMERIC from the environment, and printf would then put a comma before the decimals.
  // The buffer grows for amounts of hundreds or thousands of digits.
  std::string buffer(64, '\0');
  for (;;) {
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed, 2);
    if (ec == std::errc()) {
      buffer.resize(static_cast<std::size_t>(end - buffer.data()));
      break;
    }
    buffer.resize(buffer.size() * 4);
  }
  AppendGrouped(out, buffer, format);
}

// The amounts of the invoices list reckoned exactly in integer hundredths. The page writes an
// amount as digits with at most two decimals; for those below kMostExactHundredths the text
// below is the one the extended-precision conversion gives, digit for digit:
// - an amount of hundredths E read as a double is E / 100 to a relative 2^-53, so it shows as E;
// - euro to koruna is E * 30.126 hundredths, E * 30126 / 1000 exactly. Below 10^10 hundredths
//   the extended-precision product is off by less than 4 * 10^-5 of a hundredth, while a
//   product that is not an exact half lies at least 10^-3 from one: both round alike. An exact
//   half (remainder 500) rounds as the extended-precision error falls, so it takes the long way;
// - koruna to euro is E * 1000 / 30126 hundredths, whose remainder is even and never the odd
//   half 15063, so it lies at least 1/30126 from a half, far beyond the error.
// The invoice format tests run both ways side by side over edge and generated amounts.
constexpr std::uint64_t kMostExactHundredths = 10'000'000'000;
constexpr std::uint64_t kSkkPerEuroThousandths = 30'126;
static_assert(static_cast<long double>(kSkkPerEuroThousandths) / 1000.0L == kSkkPerEuro);

// The amount in hundredths when its text is digits with at most one point, at most two
// decimals and 15 digits (as ParsePlainDecimal reads them), and below kMostExactHundredths.
std::optional<std::uint64_t> PlainHundredths(std::string_view text) {
  std::uint64_t digits = 0;
  int count = 0;
  int decimals = -1;  // none before the point
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (++count > 15) return std::nullopt;
      if (decimals >= 0 && ++decimals > 2) return std::nullopt;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0) return std::nullopt;
  for (int i = decimals < 0 ? 0 : decimals; i < 2; ++i) digits *= 10;
  if (digits >= kMostExactHundredths) return std::nullopt;
  return digits;
}

// The hundredths of the other currency, rounded to the nearest; nothing on an exact half.
std::optional<std::uint64_t> ConvertedHundredths(std::uint64_t hundredths, bool isSkk) {
  if (isSkk) {
    const std::uint64_t scaled = hundredths * 1000;
    const std::uint64_t remainder = scaled % kSkkPerEuroThousandths;
    return scaled / kSkkPerEuroThousandths + (2 * remainder > kSkkPerEuroThousandths ? 1 : 0);
  }
  const std::uint64_t scaled = hundredths * kSkkPerEuroThousandths;
  const std::uint64_t remainder = scaled % 1000;
  if (remainder == 500) return std::nullopt;
  return scaled / 1000 + (remainder > 500 ? 1 : 0);
}

// FormatAmount of a plain amount, written backwards so that it ends just before `end` (at
// most 2 * 30 + 8 bytes); returns where it begins, or nothing where it takes the long way.
char* PutPlainAmountBefore(char* end, std::string_view text, bool isSkk,
                           const TNumberFormat& format) {
  if (format.Decimal.size() > 4 || format.Thousands.size() > 4) return nullptr;
  const auto given = PlainHundredths(text);
  if (!given) return nullptr;
  const auto converted = ConvertedHundredths(*given, isSkk);
  if (!converted) return nullptr;
  static constexpr std::string_view kBetween = " € / "_w;
  static constexpr std::string_view kKoruna = " Sk";
  char* p = end - kKoruna.size();
  std::memcpy(p, kKoruna.data(), kKoruna.size());
  p = PutHundredthsBefore(p, isSkk ? *given : *converted, false, format);
  p -= kBetween.size();
  std::memcpy(p, kBetween.data(), kBetween.size());
  return PutHundredthsBefore(p, isSkk ? *converted : *given, false, format);
}

// FormatAmount the long way: in extended precision, or the text as it stands.
std::string FormatOtherAmount(std::string_view text, bool isSkk, const TNumberFormat& format) {
  const auto amount = ConvertAmount(text, isSkk);
  if (!amount) {
    std::string out(text);
    if (const auto dot = out.find('.'); dot != std::string::npos) out[dot] = ',';
    return out + "0";
  }
  std::string out;
  out.reserve(32);
  AppendNumber2(out, amount->Euro, format);
  out += " € / "_w;
  AppendNumber2(out, amount->Koruna, format);
  out += " Sk";
  return out;
}

}  // namespace

std::string FormatNumber2(long double value, const TNumberFormat& format) {
  std::string out;
  AppendNumber2(out, value, format);
  return out;
}

std::optional<TAmount> ConvertAmount(std::string_view text, bool isSkk) {
  const auto parsed = ParseDecimal(text);
  if (!parsed || !std::isfinite(*parsed)) return std::nullopt;
  const long double value = *parsed;
  TAmount amount{value, value};
  if (isSkk)
    amount.Euro = RoundToCents(value / kSkkPerEuro);
  else
    amount.Koruna = RoundToCents(value * kSkkPerEuro);
  return amount;
}

TAmountText::TAmountText(std::string_view text, bool isSkk, const TNumberFormat& format) {
  char* const end = buffer_.data() + buffer_.size();
  if (const char* begin = PutPlainAmountBefore(end, text, isSkk, format)) {
    view_ = std::string_view(begin, static_cast<std::size_t>(end - begin));
  } else {
    longer_ = FormatOtherAmount(text, isSkk, format);
    view_ = longer_;
  }
}

std::string FormatAmount(std::string_view text, bool isSkk, const TNumberFormat& format) {
  return std::string(TAmountText(text, isSkk, format).View());
}

}  // namespace orvena
