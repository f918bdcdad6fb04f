// Set-Cookie parsing and the session's cookie store with the portal acceptance rule.
// Input, line by line: "+N" moves the store's clock N seconds on; any other line is a
// Set-Cookie value received from the address its first byte picks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/cookie_manager.h"

namespace {

constexpr std::string_view kAddresses[] = {
    "https://moje.orvena.sk/portal/x",
    "http://moje.orvena.sk/",
    "https://www.orvena.sk/a/b",
    "http://evil.example/",
    "https://orvena.sk/",
    "http://127.0.0.1:8080/x?y",
    "https://[::1]/cookie",
    "http://MOJE.Orvena.SK/portal/",
};

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void Check(orvena::TCookieManager& store, std::int64_t now) {
  for (const auto address : kAddresses) {
    const std::string header = store.CookieHeader(address);
    // A cookie must never add a header line to a request.
    if (HasLineBreakOrNul(header)) __builtin_trap();
  }
  for (const auto& cookie : store.Cookies()) {
    if (cookie.Name.empty() || cookie.Domain.empty()) __builtin_trap();
    if (cookie.Persistent && cookie.Expires <= now) __builtin_trap();
    // The portal rule keeps no cookie as its domain sent it.
    if (cookie.SentDomain == ".orvena.sk" || cookie.SentDomain == "orvena.sk") __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::int64_t now = 1'800'000'000;
  auto store = orvena::NewSessionCookieManager("moje.orvena.sk", "orvena.sk", [&] { return now; });
  while (!input.empty()) {
    const auto end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    if (line.empty()) continue;
    if (line.front() == '+') {
      std::int64_t seconds = 0;
      for (const char c : line.substr(1, 9))
        if (c >= '0' && c <= '9') seconds = seconds * 10 + (c - '0');
      now += seconds;
    } else {
      const auto address =
          kAddresses[static_cast<unsigned char>(line.front()) % std::size(kAddresses)];
      store->ReceiveSetCookie(address, line.substr(1));
      // The parser alone, with the line as the address too.
      (void)orvena::ParseSetCookie(line, line, now);
    }
    Check(*store, now);
  }
  return 0;
}
