// The quantity a statement value stands for: "3 412,5 MB", "87 min", "143", "1024.5",
// "Neobmedzene". Shared by the command line's figures and the statement history, so that
// both read a value the same way under every locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvena {

struct TQuantity {
  std::optional<double> Value;  // none when unlimited
  std::string Unit;             // as written, Windows-1250; empty when the value has none
  bool Unlimited = false;
};

// The quantity of a value text in Windows-1250, or nothing when the text is no quantity
// (a date, a phone number, a sentence). A number may group its thousands with blanks or
// no-break spaces and use a decimal comma or point; a unit is one word after it.
std::optional<TQuantity> ReadQuantity(std::string_view text);

}  // namespace orvena
