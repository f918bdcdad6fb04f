#include "common/quantity.h"

#include <array>
#include <charconv>

#include "common/ansi_case.h"
#include "common/text.h"

namespace orvena {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Blanks between thousands: the portal writes a plain blank or a no-break space.
bool IsGroupBlank(char c) {
  return c == ' ' || c == '\xA0';
}

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32 || c == '\xA0';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsUnlimitedWord(std::string_view text) {
  static constexpr std::array<std::string_view, 2> kWords = {"NEOBMEDZENE"_w, "NEOBMEDZENÉ"_w};
  const std::string upper = AnsiUpperCase(text);
  for (const std::string_view word : kWords)
    if (upper == word) return true;
  return false;
}

}  // namespace

std::optional<TQuantity> ReadQuantity(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  if (IsUnlimitedWord(text)) return TQuantity{std::nullopt, {}, true};

  // The number: sign, digits in groups of three after a blank, one decimal comma or point.
  std::string number;
  std::size_t i = 0;
  if (text[i] == '-') number += text[i++];
  const std::size_t firstDigit = i;
  while (i < text.size() && IsDigit(text[i])) number += text[i++];
  if (i == firstDigit) return std::nullopt;
  // A leading zero before more digits is a phone number or a code, not an amount.
  if (i - firstDigit > 1 && text[firstDigit] == '0') return std::nullopt;
  while (i + 3 < text.size() && IsGroupBlank(text[i]) && IsDigit(text[i + 1]) &&
         IsDigit(text[i + 2]) && IsDigit(text[i + 3]) &&
         (i + 4 == text.size() || !IsDigit(text[i + 4]))) {
    number.append(text.substr(i + 1, 3));
    i += 4;
  }
  if (i + 1 < text.size() && (text[i] == ',' || text[i] == '.') && IsDigit(text[i + 1])) {
    number += '.';
    ++i;
    while (i < text.size() && IsDigit(text[i])) number += text[i++];
  }

  // The unit: one word without digits, or nothing.
  const std::string_view unit = Trim(text.substr(i));
  for (const char c : unit)
    if (IsDigit(c) || IsBlank(c)) return std::nullopt;
  // Punctuation straight after the number ("15.12.2026", "1,2,3") is no unit.
  if (!unit.empty() && (unit.front() == '.' || unit.front() == ',' || unit.front() == ':' ||
                        unit.front() == '-' || unit.front() == '/'))
    return std::nullopt;

  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return TQuantity{value, std::string(unit), false};
}

}  // namespace orvena
