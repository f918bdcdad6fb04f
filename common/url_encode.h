#pragma once

#include <string>
#include <string_view>

namespace orvena {

// Percent-encodes a form value byte by byte: letters, digits and "-_.!~*'()" stay,
// everything else (blank included) becomes "%XX" with upper-case hex digits.
std::string UrlEncode(std::string_view value);

}  // namespace orvena
