#include "net/url_parts.h"

#include <charconv>

namespace orvena {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::optional<TUrlParts> ParseUrl(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  TUrlParts parts;
  parts.Scheme = Lower(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  const auto authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const auto after = authority.substr(close + 1);
    if (!after.empty() && after.front() == ':') parts.Port = std::string(after.substr(1));
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    parts.Port = std::string(authority.substr(colon + 1));
  }
  if (host.empty()) return std::nullopt;
  parts.Host = std::string(host);

  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    parts.Query = std::string(rest.substr(q + 1));
    parts.HasQuery = true;
    rest = rest.substr(0, q);
  }
  parts.Path = rest.empty() ? "/" : std::string(rest);
  return parts;
}

std::string AddressForWire(std::string_view url, bool fragmentCuts) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || (c == '#' && !fragmentCuts)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

int EffectivePort(const TUrlParts& url) {
  if (!url.Port.empty()) {
    int port = 0;
    const auto* end = url.Port.data() + url.Port.size();
    if (std::from_chars(url.Port.data(), end, port).ptr == end) return port;
    return 0;
  }
  if (url.Scheme == "http") return 80;
  if (url.Scheme == "https") return 443;
  return 0;
}

}  // namespace orvena
