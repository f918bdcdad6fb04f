// The parts of an absolute http(s) address, as the worker, the refresh rule and the cookie
// store need them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvena {

struct TUrlParts {
  std::string Scheme;  // lower case: "http", "https"
  std::string Host;    // as written (no user info, no port); IPv6 keeps its brackets
  std::string Port;    // as written; empty when the address names none
  std::string Path;    // from the first "/" up to "?" or "#"; "/" when empty
  std::string Query;   // after "?" up to "#"; empty when none
  bool HasQuery = false;
};

// Splits "scheme://[user@]host[:port][/path][?query][#fragment]". Nothing for an address
// without "://" or without a host.
std::optional<TUrlParts> ParseUrl(std::string_view url);

// The port the address names, or the scheme's default (80, 443; 0 when unknown).
int EffectivePort(const TUrlParts& url);

}  // namespace orvena
