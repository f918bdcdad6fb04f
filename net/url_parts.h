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
  std::string Path;    // from the first "/" up to "?"; "/" when empty
  std::string Query;   // after "?"; empty when none
  bool HasQuery = false;
};

// Splits "scheme://[user@]host[:port][/path][?query]". A "#" is part of the path or query, as
// it is sent (see AddressForWire). Nothing for an address without "://" or without a host.
std::optional<TUrlParts> ParseUrl(std::string_view url);

// The address as it goes on the wire, the way a browser sends what a page or the user gave:
// blanks, control bytes and (unless fragmentCuts) "#" are percent-encoded; every other byte
// stays as it is (the client itself encodes bytes from 0x80 up). A "#" in an address we make
// is data (an identifier may hold one); in a server's Location it starts a fragment.
std::string AddressForWire(std::string_view url, bool fragmentCuts = false);

// The port the address names, or the scheme's default (80, 443; 0 when unknown).
int EffectivePort(const TUrlParts& url);

}  // namespace orvena
