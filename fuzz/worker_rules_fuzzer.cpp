// The worker's page rules: the charset rule, the refresh rule and the address parsing that
// resolving a refresh target needs. Input: an address on the first line, then the page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/charset_rule.h"
#include "net/refresh_rule.h"
#include "net/url_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto lineEnd = input.find('\n');
  const std::string_view url = input.substr(0, lineEnd);
  const std::string_view body =
      lineEnd == std::string_view::npos ? std::string_view{} : input.substr(lineEnd + 1);

  if (const auto parts = orvena::ParseUrl(url)) {
    if (parts->Host.empty() || parts->Path.empty() || parts->Path.front() != '/') __builtin_trap();
    (void)orvena::EffectivePort(*parts);
  }

  for (const char c : orvena::DeclaredCharset(body))
    if (c >= 'a' && c <= 'z') __builtin_trap();
  const std::string page = orvena::ApplyCharsetRule(body);
  if (const auto target = orvena::FindRefreshTarget(page)) {
    if (target->empty()) __builtin_trap();
    (void)orvena::ResolveRefreshTarget(*target, url);
  }
  // Any text as a target, the way a crafted page could give it.
  (void)orvena::ResolveRefreshTarget(body.substr(0, 256), url);
  return 0;
}
