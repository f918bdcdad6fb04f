#include "net/charset_rule.h"

#include <optional>

#include "common/page_scan.h"
#include "common/text.h"

namespace orvena {

namespace {

constexpr std::string_view kMarker = "CHARSET=";

bool IsDelimiter(char c) {
  return c == '"' || c == '>' || c == '/';
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Finds "CHARSET=" as the upper-cased body would show it, without copying the body: memchr
// finds each "=", and the first one after "charset" in any case ends the first marker.
std::size_t FindMarker(std::string_view body) {
  constexpr std::size_t kName = kMarker.size() - 1;
  for (std::size_t equals = scan::FindChar(body, '=', kName); equals != scan::npos;
       equals = scan::FindChar(body, '=', equals + 1))
    if (scan::StartsWithCaseless(body, equals - kName, "charset")) return equals - kName;
  return std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string DeclaredCharset(std::string_view body) {
  const auto at = FindMarker(body);
  if (at == std::string_view::npos) return {};
  std::size_t pos = at + kMarker.size();
  if (pos < body.size() && IsDelimiter(body[pos])) ++pos;
  std::size_t end = pos;
  while (end < body.size() && !IsDelimiter(body[end])) ++end;
  std::string name;
  name.reserve(end - pos);
  for (std::size_t i = pos; i < end; ++i) name.push_back(Upper(body[i]));
  return name;
}

std::string ApplyCharsetRule(std::string_view body) {
  if (FindMarker(body) == std::string_view::npos) return std::string(body);
  // Blanks around the name (charset=utf-8 />) are not part of it. An empty name must not
  // reach iconv, which would read it as the locale's character set.
  const std::string declared = DeclaredCharset(body);
  const std::string_view name = TrimBlanks(declared);
  std::optional<std::string> converted;
  if (!name.empty()) converted = ToCp1250(body, name);
  if (!converted) converted = ToCp1250(body, "ISO-8859-1");
  return converted ? std::move(*converted) : std::string(body);
}

}  // namespace orvena
