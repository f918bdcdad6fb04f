// Form bodies in and compressed bodies out, for the substitute portal.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "portal/scenario.h"

namespace orvena {

// Decodes "%XX" escapes (bytes, so Windows-1250 text comes back as its bytes) and "+" as a blank.
std::string PercentDecode(std::string_view text);

// name=value pairs of an application/x-www-form-urlencoded body; a repeated name keeps its first
// value.
std::map<std::string, std::string> ParseFormBody(std::string_view body);

// The content encoding to use for a request's Accept-Encoding under the scenario's policy:
// "gzip", "deflate" or "" (none). Encodings offered with q=0 are not offered.
std::string ChooseContentEncoding(std::string_view acceptEncoding, TEncodingPolicy policy);

// The body compressed as the named encoding ("deflate" is the zlib format of HTTP), followed
// by padBytes blanks that are compressed as they are made (a gzip bomb never exists whole).
std::string CompressBody(std::string_view body, std::string_view encoding,
                         std::size_t padBytes = 0);

}  // namespace orvena
