// The charset rule of the request worker: a page names its own character set in its body
// ("CHARSET=..."), never in the response headers, and is converted into Windows-1250.
#pragma once

#include <string>
#include <string_view>

namespace orvena {

// The character-set name the body declares, upper-cased, as the rule reads it: after the
// first "CHARSET=" (without regard to case), one leading '"', '>' or '/' skipped, up to the
// next of those or the end. Empty when the body declares none.
std::string DeclaredCharset(std::string_view body);

// Converts a page body into Windows-1250. A body that declares no character set is returned
// byte for byte; an unknown name counts as ISO-8859-1.
std::string ApplyCharsetRule(std::string_view body);

}  // namespace orvena
