// The session's cookie store with the portal acceptance rule: what a sequence of answers
// leaves in the store, and what it sends to the portal host over https and plain http.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/cookie_manager.h"

namespace orvena {
namespace {

constexpr const char* kPortal = "https://moje.orvena.sk/portal/x";
constexpr const char* kSibling = "https://www.orvena.sk/";

struct TStep {
  const char* From;  // the address that answered; nullptr moves the clock instead
  const char* SetCookie;
  std::int64_t Seconds = 0;
};

struct TStoreCase {
  const char* What;
  std::vector<TStep> Steps;
  const char* SentOverHttps;  // Cookie header for https://moje.orvena.sk/portal/page
  const char* SentOverHttp;   // ... and for http://moje.orvena.sk/portal/page
  std::size_t Stored;         // live cookies in the store
  const char* SentToSibling = "";
};

TStep Later(std::int64_t seconds) {
  return {nullptr, nullptr, seconds};
}

const TStoreCase kCases[] = {
    {"a portal-domain cookie replaces the host cookie of its name at another path",
     {{kPortal, "S=old; Path=/portal"}, {kPortal, "S=new; Domain=.orvena.sk"}},
     "S=new",
     "S=new",
     1},
    {"... also without the leading dot and from a deeper path",
     {{kPortal, "S=old; Path=/portal/x"},
      {kPortal, "S=old2"},
      {kPortal, "S=new; Domain=orvena.sk"}},
     "S=new",
     "S=new",
     1},
    {"... and a domain cookie set for the portal host itself",
     {{kPortal, "S=old; Domain=moje.orvena.sk; Path=/portal"},
      {kPortal, "S=new; Domain=.orvena.sk"}},
     "S=new",
     "S=new",
     1},
    {"other names and other hosts keep theirs",
     {{kPortal, "T=1; Path=/portal"},
      {kSibling, "S=www; Domain=www.orvena.sk"},
      {kPortal, "S=new; Domain=.orvena.sk"}},
     "T=1; S=new",
     "T=1; S=new",
     3,
     "S=www"},
    {"Secure stays: not sent over plain http",
     {{kPortal, "S=1; Domain=.orvena.sk; Secure"}},
     "S=1",
     "",
     1},
    {"a secure replacement of a plain cookie",
     {{kPortal, "S=old; Path=/portal"}, {kPortal, "S=new; Domain=.orvena.sk; Secure"}},
     "S=new",
     "",
     1},
    {"Max-Age=0 deletes it",
     {{kPortal, "S=1; Domain=.orvena.sk"}, {kPortal, "S=; Domain=.orvena.sk; Max-Age=0"}},
     "",
     "",
     0},
    {"a past Expires deletes it, and the host cookie of its name too",
     {{kPortal, "S=old; Path=/portal"},
      {kPortal, "S=1; Domain=.orvena.sk"},
      {kPortal, "S=; Domain=.orvena.sk; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}},
     "",
     "",
     0},
    {"Max-Age runs out",
     {{kPortal, "S=1; Domain=.orvena.sk; Max-Age=60"}, Later(59)},
     "S=1",
     "S=1",
     1},
    {"... and then it is gone",
     {{kPortal, "S=1; Domain=.orvena.sk; Max-Age=60"}, Later(61)},
     "",
     "",
     0},
    {"a future Expires keeps it",
     {{kPortal, "S=1; Domain=.orvena.sk; Expires=Fri, 01 Jan 2100 00:00:00 GMT"}, Later(86400)},
     "S=1",
     "S=1",
     1},
};

TEST(CookieAcceptanceRule, PortalDomainCookieTable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    std::int64_t now = 1'800'000'000;
    auto store = NewSessionCookieManager("moje.orvena.sk", "orvena.sk", [&] { return now; });
    for (const auto& step : c.Steps) {
      if (step.From)
        store->ReceiveSetCookie(step.From, step.SetCookie);
      else
        now += step.Seconds;
    }
    EXPECT_EQ(store->CookieHeader("https://moje.orvena.sk/portal/page"), c.SentOverHttps);
    EXPECT_EQ(store->CookieHeader("http://moje.orvena.sk/portal/page"), c.SentOverHttp);
    EXPECT_EQ(store->Cookies().size(), c.Stored);
    EXPECT_EQ(store->CookieHeader(kSibling), c.SentToSibling);
  }
}

}  // namespace
}  // namespace orvena
