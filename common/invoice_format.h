// Invoice dates, billing periods and euro/koruna amounts as the invoices list shows them.
// Every text is Windows-1250.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvena {

// The koruna per euro of the conversion, in extended precision as the amounts are worked out.
inline constexpr long double kSkkPerEuro = 30.126L;

// The decimal and thousands separators of the user's regional settings, in Windows-1250.
// The defaults are the Slovak ones (decimal comma, no-break space between thousands).
struct TNumberFormat {
  std::string Decimal = ",";
  std::string Thousands = "\xA0";

  // The separators of the user's locale (LC_NUMERIC of the environment). A separator that
  // Windows-1250 cannot hold (glibc's Slovak locale uses U+202F) becomes the no-break space.
  static TNumberFormat FromLocale();
};

// "yyyymmdd" -> "dd.mm.yyyy"; any text that is not eight characters long gives "".
std::string FormatDate(std::string_view text);
// FormatDate written at `out` (ten characters); false, with nothing written, for a text that
// is not eight characters long.
bool PutDate(char* out, std::string_view text);

// The billing period that ends the day before the issue date "yyyymmdd" and begins one
// calendar month earlier: "dd.mm.yyyy - dd.mm.yyyy"; "" when the text is no calendar date.
std::string FormatPeriod(std::string_view text);
// FormatPeriod written at `out` (23 characters); false, with nothing written, when the text
// is no calendar date.
bool PutPeriod(char* out, std::string_view text);

// "yyyymmdd" -> "yyyy-mm-dd" (ISO 8601); "" when the text is no calendar date.
std::string IsoDate(std::string_view text);

// The billing period of FormatPeriod as ISO 8601 dates (first day, last day); nothing when
// the issue date is no calendar date.
std::optional<std::pair<std::string, std::string>> IsoPeriod(std::string_view text);

// An amount in both currencies, the converted one rounded to cents as the list shows it.
struct TAmount {
  long double Euro = 0;
  long double Koruna = 0;
};
// The amount of a text written with a decimal point; nothing when it is not one number.
std::optional<TAmount> ConvertAmount(std::string_view text, bool isSkk);

// "€ / Sk" of an amount written with a decimal point; isSkk says the amount is in koruna.
// A text that is not one number is shown as it stands, with its first point made a comma
// and a "0" appended.
std::string FormatAmount(std::string_view text, bool isSkk, const TNumberFormat& format);

// The text of FormatAmount, made inside the object where it can be (the amounts that the page
// writes, plain and below 10^8), so that the amounts of a row need no heap block.
class TAmountText {
 public:
  TAmountText(std::string_view text, bool isSkk, const TNumberFormat& format);
  TAmountText(const TAmountText&) = delete;  // the view points into the object
  TAmountText& operator=(const TAmountText&) = delete;

  std::string_view View() const { return view_; }

 private:
  std::array<char, 72> buffer_;
  std::string longer_;  // the text where it does not fit buffer_
  std::string_view view_;
};

// A number with thousands separators and exactly two decimals.
std::string FormatNumber2(long double value, const TNumberFormat& format);

}  // namespace orvena
