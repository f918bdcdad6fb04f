// Letter case of Windows-1250 text, for names that are matched without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace orvena {

// Upper case by the Windows-1250 rules: ASCII letters and the accented letters that have
// an upper-case form in the code page; every other byte unchanged.
char AnsiUpperChar(char c);
std::string AnsiUpperCase(std::string_view text);

// Equal when both upper-cased are equal.
bool AnsiSameText(std::string_view a, std::string_view b);

}  // namespace orvena
