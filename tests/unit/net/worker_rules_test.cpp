// The worker's pure rules: refresh targets, traffic-log names and masking, and the portal
// cookie acceptance rule.
#include <gtest/gtest.h>

#include "net/cookie_manager.h"
#include "net/refresh_rule.h"
#include "net/traffic_log.h"

namespace orvena {
namespace {

TEST(RefreshRule, FindsTheFirstTagWithoutRegardToCase) {
  const struct {
    const char* page;
    const char* target;  // nullptr: no refresh
  } cases[] = {
      {R"(<meta http-equiv="refresh" content="0;url=https://a.sk/x">)", "https://a.sk/x"},
      {R"(<META HTTP-EQUIV="REFRESH" CONTENT="5;URL=/Next?a=1" />)", "/Next?a=1"},
      {R"(<meta name="x" http-equiv="refresh" foo content="1;url=/a"><meta http-equiv="refresh" content="1;url=/b">)",
       "/a"},
      {R"(<meta http-equiv="refresh" content="0; url=/spaced">)", nullptr},  // not the pattern
      {R"(<meta http-equiv='refresh' content='0;url=/single'>)", nullptr},
      {"<p>no tag</p>", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const auto target = FindRefreshTarget(c.page);
    if (c.target)
      EXPECT_EQ(target, std::optional<std::string>(c.target));
    else
      EXPECT_FALSE(target.has_value());
  }
}

TEST(RefreshRule, BuildsRelativeTargetsFromTheCurrentAddress) {
  const struct {
    const char* target;
    const char* current;
    const char* expected;
  } cases[] = {
      {"/word", "https://moje.orvena.sk/portal/dir/page.jsp?a=1&b=2",
       "https://moje.orvena.sk/portal/dir/word?a=1&b=2"},
      {"/word", "https://moje.orvena.sk:443/dir/page", "https://moje.orvena.sk/dir/word"},
      {"/word", "http://h.sk:80/page", "http://h.sk/word"},
      {"/word", "https://h.sk:8443/a/b/", "https://h.sk:8443/a/b/word"},
      {"/word", "https://h.sk", "https://h.sk/word"},
      // The first character is always dropped, whatever it is.
      {"./x.jsp", "https://h.sk/a/b", "https://h.sk/a//x.jsp"},
      // Only a lower-case "h" marks an absolute target.
      {"https://other.sk/p?q", "https://h.sk/a?z", "https://other.sk/p?q"},
      {"Https://other.sk/p", "https://h.sk/a/b", "https://h.sk/a/ttps://other.sk/p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " from " + c.current);
    EXPECT_EQ(ResolveRefreshTarget(c.target, c.current), c.expected);
  }
}

TEST(TrafficLog, FileNameIsTheHostMadeSafe) {
  const struct {
    const char* url;
    const char* name;
  } cases[] = {
      {"https://moje.orvena.sk/portal", "moje.orvena.sk"},
      {"https://moje.orvena.sk:8443/", "moje.orvena.sk_8443"},
      {"https://moje.orvena.sk", "data"},
      {"https://moje.orvena.sk?x=1", "data"},
      {"http://..%2F../", "__2F_"},
      {"http://a\\b:c/", "a_b_c"},
      {"http://[::1]:80/", "___1__80"},
      {"no address at all", "data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto name = TrafficLogName(c.url);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(name.find(".."), std::string::npos);
    EXPECT_EQ(name.find('/'), std::string::npos);
  }
}

TEST(TrafficLog, MasksSecretFormValuesAndCookieHeaders) {
  const struct {
    const char* in;
    const char* out;
  } bodies[] = {
      {"login=jan&password=heslo", "login=jan&password=****"},
      {"smsCode=123&id=1234&pid=55555&x=", "smsCode=****&id=****&pid=****&x="},
      {"password=&ids=1&Password=x", "password=****&ids=1&Password=x"},
      {"password", "password"},
      {"", ""},
  };
  for (const auto& c : bodies) EXPECT_EQ(MaskFormBody(c.in), c.out) << c.in;

  EXPECT_EQ(MaskHeaders("GET / HTTP/1.1\r\nCookie: a=1; b=2\r\nHost: h\r\n\r\n"),
            "GET / HTTP/1.1\r\nCookie: ****\r\nHost: h\r\n\r\n");
  EXPECT_EQ(MaskHeaders("set-cookie:sid=1; Path=/\r\n"), "set-cookie: ****\r\n");
  EXPECT_EQ(MaskHeaders("X-Cookie: keep\r\n"), "X-Cookie: keep\r\n");
}

TEST(CookieAcceptanceRule, PortalDomainCookiesBecomeHostCookies) {
  const char* portal = "https://moje.orvena.sk/portal/x";
  const struct {
    const char* what;
    const char* from;
    const char* setCookie;
    const char* sentToPortal;   // Cookie header for https://moje.orvena.sk/
    const char* sentToSibling;  // ... and for https://www.orvena.sk/
  } cases[] = {
      {"leading dot", portal, "s=1; Domain=.orvena.sk; Path=/portal; Secure; Max-Age=60", "s=1",
       ""},
      {"bare domain", portal, "s=1; Domain=orvena.sk", "s=1", ""},
      {"case differs: kept as sent", portal, "s=1; Domain=.Orvena.sk; Path=/", "s=1", "s=1"},
      {"host cookie kept as sent", portal, "s=1; Path=/portal", "", ""},
      {"from another host of the domain", "https://www.orvena.sk/", "s=1; Domain=.orvena.sk", "s=1",
       ""},
      {"foreign host cannot claim the domain", "https://evil.example/", "s=1; Domain=.orvena.sk",
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = NewSessionCookieManager("moje.orvena.sk", "orvena.sk");
    store->ReceiveSetCookie(c.from, c.setCookie);
    EXPECT_EQ(store->CookieHeader("https://moje.orvena.sk/"), c.sentToPortal);
    EXPECT_EQ(store->CookieHeader("https://www.orvena.sk/"), c.sentToSibling);
  }
}

TEST(CookieAcceptanceRule, ReplacesTheEarlierCookieOfTheSameName) {
  auto store = NewSessionCookieManager("moje.orvena.sk", "orvena.sk");
  store->ReceiveSetCookie("https://moje.orvena.sk/", "a=1; Domain=.orvena.sk");
  store->ReceiveSetCookie("https://moje.orvena.sk/", "b=2");
  store->ReceiveSetCookie("https://moje.orvena.sk/", "a=3; Domain=.orvena.sk");
  EXPECT_EQ(store->CookieHeader("https://moje.orvena.sk/any"), "a=3; b=2");
  EXPECT_EQ(store->Cookies().size(), 2u);
}

TEST(CookieStore, ExpiryFollowsTheStoreClock) {
  std::int64_t now = 1'800'000'000;
  TCookieManager store({}, [&] { return now; });
  store.ReceiveSetCookie("http://h.sk/", "short=1; Max-Age=10");
  store.ReceiveSetCookie("http://h.sk/", "dated=1; Expires=Thu, 01 Jan 2099 00:00:00 GMT");
  store.ReceiveSetCookie("http://h.sk/", "session=1");
  EXPECT_EQ(store.CookieHeader("http://h.sk/"), "short=1; dated=1; session=1");
  now += 11;
  EXPECT_EQ(store.CookieHeader("http://h.sk/"), "dated=1; session=1");
  store.ReceiveSetCookie("http://h.sk/", "dated=; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(store.CookieHeader("http://h.sk/"), "session=1");
  // Secure cookies go over HTTPS only.
  store.ReceiveSetCookie("https://h.sk/", "tls=1; Secure");
  EXPECT_EQ(store.CookieHeader("http://h.sk/"), "session=1");
  EXPECT_EQ(store.CookieHeader("https://h.sk/"), "session=1; tls=1");
}

}  // namespace
}  // namespace orvena
