// The worker's pure rules: refresh targets, addresses on the wire, body decoding, the trust
// store, the loading of the HTTP client library, traffic-log names and masking, and the
// portal cookie acceptance rule.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "compress.h"
#include "net/body_decoder.h"
#include "net/cookie_manager.h"
#include "net/curl_library.h"
#include "net/refresh_rule.h"
#include "net/traffic_log.h"
#include "net/trust_store.h"
#include "net/url_parts.h"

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
      // A "#" is part of the query it stands in.
      {"/word", "https://h.sk/a/p?root=x#y", "https://h.sk/a/word?root=x#y"},
      // A "#" straight after the host does not glue the target onto the host name.
      {"/word", "https://h.sk#y", "https://h.sk/word"},
      {"/word", "https://h.sk:8443#y?q", "https://h.sk:8443/word?q"},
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
      // A user name and password never name the file.
      {"https://jan:tajne@moje.orvena.sk/portal", "moje.orvena.sk"},
      {"https://jan:ta@jne@moje.orvena.sk:8443/", "moje.orvena.sk_8443"},
      {"https://jan:tajne@/", "data"},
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
  EXPECT_EQ(MaskHeaders("Authorization: Basic amFuOnRham5l\r\n"), "Authorization: ****\r\n");
  EXPECT_EQ(MaskHeaders("Referer: https://jan:tajne@h.sk/a?u=x@y\r\nLocation: http://h.sk/@\r\n"),
            "Referer: https://****@h.sk/a?u=x@y\r\nLocation: http://h.sk/@\r\n");
}

TEST(AddressForWire, EncodesWhatCannotStandInAnAddressOnly) {
  const struct {
    const char* url;
    bool fragmentCuts;
    const char* wire;
  } cases[] = {
      {"https://h.sk/a b?c=d e", false, "https://h.sk/a%20b?c=d%20e"},
      {"https://h.sk/p?root=x#y", false, "https://h.sk/p?root=x%23y"},
      {"https://h.sk/p?root=x#y", true, "https://h.sk/p?root=x#y"},  // a server's Location
      {"https://h.sk/\t\r\n\x7F", false, "https://h.sk/%09%0D%0A%7F"},
      {"https://h.sk/%41|{}^`\"<>\\?\xE1", false, "https://h.sk/%41|{}^`\"<>\\?\xE1"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressForWire(c.url, c.fragmentCuts), c.wire) << c.url;
}

TEST(BodyDecoder, DecodesPieceByPieceAndKnowsWhetherTheStreamEnded) {
  using testing_support::Compress;
  using testing_support::Cut;
  std::string page;
  for (int i = 0; i < 3000; ++i) page += "<tr><td>" + std::to_string(i * 7919) + "</td></tr>";
  const struct {
    const char* what;
    const char* encoding;
    std::string body;
    bool fed;       // Feed accepted every piece
    bool complete;  // ... and the body is whole
    std::string decoded;
  } cases[] = {
      {"gzip", "gzip", Compress(page, "gzip"), true, true, page},
      {"x-gzip in capitals", "X-GZIP", Compress(page, "gzip"), true, true, page},
      {"deflate, zlib format", "deflate", Compress(page, "deflate"), true, true, page},
      {"deflate, bare stream", "deflate", Compress(page, "raw"), true, true, page},
      {"no encoding", "", page, true, true, page},
      {"empty gzip body", "gzip", "", true, true, ""},
      {"gzip cut short", "gzip", Cut(Compress(page, "gzip"), 80), true, false, ""},
      {"deflate cut short", "deflate", Cut(Compress(page, "deflate"), 50), true, false, ""},
      {"gzip without its trailer", "gzip", Cut(Compress(page, "gzip"), 99), true, false, ""},
      {"bytes after the end are ignored", "gzip", Compress(page, "gzip") + "junk", true, true,
       page},
      {"not gzip at all", "gzip", "<html>plain</html>", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Whole, and one byte at a time (a deflate body's format shows in its first two bytes).
    for (const std::size_t piece : {c.body.size() + 1, std::size_t{1}}) {
      TBodyDecoder decoder;
      ASSERT_TRUE(decoder.Start(c.encoding));
      std::string out;
      bool fed = true;
      for (std::size_t at = 0; fed && at < c.body.size(); at += piece)
        fed = decoder.Feed(std::string_view(c.body).substr(at, piece), [&](std::string_view d) {
          if (*c.encoding) {
            EXPECT_LE(d.size(), 64u * 1024u);  // however much it expands
          }
          out.append(d);
          return true;
        });
      EXPECT_EQ(fed, c.fed);
      EXPECT_EQ(fed && decoder.Complete(), c.complete);
      if (c.complete) {
        EXPECT_EQ(out, c.decoded);
      }
      if (!fed) {
        EXPECT_FALSE(decoder.Error().empty());
      }
    }
  }
  TBodyDecoder decoder;
  EXPECT_FALSE(decoder.Start("br"));
  EXPECT_NE(decoder.Error().find("br"), std::string::npos);
}

TEST(TrustStore, IsMadeOncePerFileAndRefusesFilesWithoutCertificates) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("orvena-trust-test-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto system = TrustStoreFor("");
  ASSERT_TRUE(system.Store) << system.Error;
  EXPECT_EQ(TrustStoreFor("").Store, system.Store);

  const std::string text = (folder / "text.pem").string();
  std::ofstream(text) << "no certificate here\n";
  const struct {
    std::string file;
    const char* reason;
  } bad[] = {{(folder / "missing.pem").string(), "No such file"},
             {folder.string(), "not a regular file"},
             {text, "no PEM certificate"}};
  for (const auto& b : bad) {
    const auto trust = TrustStoreFor(b.file);
    EXPECT_FALSE(trust.Store);
    EXPECT_NE(trust.Error.find(b.file), std::string::npos) << trust.Error;
    EXPECT_NE(trust.Error.find(b.reason), std::string::npos) << trust.Error;
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// The name found at build time loads; a missing library, or one without the client's
// functions, gives no table and the loader's reason, which a request reports as its detail.
TEST(CurlLibrary, LoadsTheBuildsLibraryAndRefusesOthersWithTheLoadersReason) {
  const struct {
    const char* file;
    const char* reason;  // a part of the loader's text
  } cases[] = {
      {"libcurl-missing.so.4", "libcurl-missing.so.4"},
      {"libz.so.1", "curl_global_init"},  // loads, but lacks the first function looked up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TCurlLoad load = LoadCurlLibrary(c.file);
    EXPECT_FALSE(load.Library.has_value());
    EXPECT_NE(load.Error.find(c.reason), std::string::npos) << load.Error;
  }
  std::string error;
  EXPECT_NE(CurlLibrary(&error), nullptr) << error;  // the name found at build time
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
