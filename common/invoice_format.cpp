#include "common/invoice_format.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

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

// The text as a number with "." as the decimal separator, whatever the locale says.
std::optional<double> ParseDecimal(std::string_view text) {
  if (!IsNumberText(text)) return std::nullopt;
  if (text.front() == '+' && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// To hundredths, an exact half going to the even neighbour.
long double RoundToCents(long double value) {
  return std::nearbyint(value / 0.01L) * 0.01L;
}

std::optional<std::chrono::year_month_day> ParseDate8(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  int digits[8];
  for (std::size_t i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    digits[i] = text[i] - '0';
  }
  const int y = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const unsigned m = static_cast<unsigned>(digits[4] * 10 + digits[5]);
  const unsigned d = static_cast<unsigned>(digits[6] * 10 + digits[7]);
  const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m},
                                         std::chrono::day{d}};
  if (y < 1 || !date.ok()) return std::nullopt;
  return date;
}

std::string DottedDate(const std::chrono::year_month_day& date) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%02u.%02u.%04d", static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
  return buffer;
}

std::string IsoText(const std::chrono::year_month_day& date) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

// The billing period that ends the day before the issue date and begins one calendar month
// earlier.
std::optional<std::pair<std::chrono::year_month_day, std::chrono::year_month_day>> PeriodOf(
    std::string_view text) {
  using namespace std::chrono;
  const auto issue = ParseDate8(text);
  if (!issue) return std::nullopt;
  const year_month_day end{sys_days{*issue} - days{1}};
  const year_month previous = year_month{end.year(), end.month()} - months{1};
  // The same day one month back may not exist (30 March -> 30 February): take that
  // month's last day instead.
  year_month_day from{previous.year(), previous.month(), end.day()};
  if (!from.ok()) from = year_month_day{previous / last};
  const year_month_day start{sys_days{from} + days{1}};
  return std::pair{start, end};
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
  if (format.Decimal.empty()) format.Decimal = ".";
  return format;
}

std::string FormatDate(std::string_view text) {
  if (text.size() != 8) return {};
  std::string out;
  out.reserve(10);
  out.append(text.substr(6, 2)).append(".").append(text.substr(4, 2)).append(".");
  out.append(text.substr(0, 4));
  return out;
}

std::string FormatPeriod(std::string_view text) {
  const auto period = PeriodOf(text);
  if (!period) return {};
  return DottedDate(period->first) + " - " + DottedDate(period->second);
}

std::string IsoDate(std::string_view text) {
  const auto date = ParseDate8(text);
  return date ? IsoText(*date) : std::string();
}

std::optional<std::pair<std::string, std::string>> IsoPeriod(std::string_view text) {
  const auto period = PeriodOf(text);
  if (!period) return std::nullopt;
  return std::pair{IsoText(period->first), IsoText(period->second)};
}

std::string FormatNumber2(long double value, const TNumberFormat& format) {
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
  std::string_view digits(buffer);
  std::string out;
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

std::string FormatAmount(std::string_view text, bool isSkk, const TNumberFormat& format) {
  const auto amount = ConvertAmount(text, isSkk);
  if (!amount) {
    std::string out(text);
    if (const auto dot = out.find('.'); dot != std::string::npos) out[dot] = ',';
    return out + "0";
  }
  return FormatNumber2(amount->Euro, format) + std::string(" € / "_w) +
         FormatNumber2(amount->Koruna, format) + " Sk";
}

}  // namespace orvena
