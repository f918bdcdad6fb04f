// The portal's pages, fetched over HTTPS from a real orvena-portal: markers, the patterns that
// clients read them with, sessions, code checks, encodings and the update feed.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <vector>

#include "common/regex.h"
#include "common/text.h"
#include "tests/support/portal_process.h"
#include "tests/unit/portal/portal_client.h"

namespace orvena::test {
namespace {

bool Has(const std::string& body, std::string_view marker) {
  return body.find(marker) != std::string::npos;
}

std::string WriteScenario(const TTempDir& dir, const std::string& name, const std::string& json) {
  const auto path = dir.Path() + "/" + name + ".json";
  std::ofstream(path, std::ios::binary) << json;
  return path;
}

// All matches of a pattern, each next search starting at the last character of the previous.
std::vector<std::vector<std::string>> AllMatches(std::string_view page, const TRegex& re) {
  std::vector<std::vector<std::string>> out;
  std::size_t at = 1;
  while (auto m = re.Search(page, at)) {
    std::vector<std::string> groups;
    for (int g = 0; g <= m->GroupCount(); ++g) groups.emplace_back(m->Group(g));
    out.push_back(std::move(groups));
    at = m->LastPosition();
  }
  return out;
}

std::string DemoContractBody(std::string_view contract) {
  const auto customer = FormValue("cn=CUSTOMER-4711,ou=customers,o=orvena");
  return "hierarchyDN=" + customer + "&categoryDN=" + customer +
         "&contractID=" + FormValue(contract);
}

class DemoPortalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Portal = std::make_unique<TPortal>(ScenarioPath("demo")); }
  static void TearDownTestSuite() { Portal.reset(); }

  static std::unique_ptr<TPortal> Portal;
};
std::unique_ptr<TPortal> DemoPortalTest::Portal;

TEST_F(DemoPortalTest, SignInSetsDomainCookieAndRedirectsToTheSignedInPage) {
  TPortalClient client(*Portal);
  const auto wrong = client.SignIn("demo", "nope");
  EXPECT_EQ(wrong.Status, 200);
  EXPECT_TRUE(Has(wrong.Body, "Nesprávne prihlasovacie meno, alebo heslo."_w));
  EXPECT_EQ(wrong.Header("Set-Cookie"), "");

  const auto good = client.SignIn("demo", "demo");
  EXPECT_EQ(good.Status, 302);
  EXPECT_EQ(good.Header("Location"), "/portal/dt");
  EXPECT_TRUE(Has(good.Header("Set-Cookie"), "; Domain=.orvena.test; Path=/"))
      << good.Header("Set-Cookie");
  const auto home = client.Get("/portal/dt");
  EXPECT_TRUE(Has(home.Body, "<label>Prihlásený</label>"_w));
  EXPECT_FALSE(Has(home.Body, "webPID</label>"));
  EXPECT_FALSE(Has(home.Body, ">ID\u00A0\u00A0\u00A0</label>"_w));
  EXPECT_TRUE(Has(home.Body, "charset=windows-1250"));
}

struct TAddressCase {
  const char* Name;
  bool Post;
  std::string Target, Body;
  std::vector<std::string_view> Markers;
};

// Returned, not a variable's initialiser: clang 14 crashes printing an initialiser that holds
// "..."_w literals when it tries to evaluate it at compile time.
std::vector<TAddressCase> SignedInCases() {
  return {
      {"home", false, "/portal/dt", "", {"<label>Prihlásený</label>"_w}},
      {"usage",
       false,
       UsageTarget(),
       "",
       {"Stav spotreby ku"_w, "name=\"contractID\"", "Stav spotreby pre telefónne číslo</td>"_w}},
      {"contract",
       true,
       ContractTarget(),
       DemoContractBody("cn=CONTRACT-91099,ou=contracts,o=orvena"),
       {"Stav spotreby ku"_w, "selected=\"selected\">0915987654</option>"}},
      {"invoices", false, InvoicesTarget(), "", {"var system_rootnode='4711-ebill-2026';"}},
      {"invoice data",
       false,
       "/selfcare/ebill/invoices?root=4711-ebill-2026",
       "",
       {"var data_invoices =",
        "[3101,4711,'Faktúra 11/2026','2026110815',25.5,0,20261116,202611,20261130,'EUR']"_w}},
      {"fast",
       true,
       FastTarget(),
       "id=ZTE0012345&imageField.x=5&imageField.y=9",
       {"Stav spotreby ku"_w, "Voľné MB"_w, "MB nad voľné"_w}},
      {"fast, wrong serial",
       true,
       FastTarget(),
       "id=ZTE0099999&imageField.x=5&imageField.y=9",
       {"Zadané číslo nie je korektné"_w}},
  };
}

TEST_F(DemoPortalTest, EveryAddressAnswersWithItsMarkersWhenSignedIn) {
  TPortalClient client(*Portal);
  ASSERT_EQ(client.SignIn("demo", "demo").Status, 302);
  for (const auto& c : SignedInCases()) {
    SCOPED_TRACE(c.Name);
    const auto reply = c.Post ? client.Post(c.Target, c.Body) : client.Get(c.Target);
    EXPECT_EQ(reply.Status, 200);
    for (auto marker : c.Markers) EXPECT_TRUE(Has(reply.Body, marker)) << Cp1250ToUtf8(marker);
  }
}

TEST_F(DemoPortalTest, PagesYieldTheirFiguresThroughTheClientsPatterns) {
  TPortalClient client(*Portal);
  ASSERT_EQ(client.SignIn("demo", "demo").Status, 302);

  const auto usage = client.Get(UsageTarget()).Body;
  // A selector page: the phone pattern must fail so that the selected contract names the table.
  EXPECT_FALSE(TRegex("Stav spotreby pre telefónne číslo</td><[^>]+>(\\d+)"_w).Search(usage));
  const auto selected =
      TRegex(R"re(<option value="[^"]+CONTRACT[^"]+" selected="selected">(\d+)</option>)re")
          .Search(usage);
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->Group(1), "0905123456");
  const auto options = AllMatches(
      usage,
      TRegex(R"re(<option value="([^"]+CONTRACT[^"]+)"( selected="selected"|)>\d+</option>)re"));
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[1][1], "cn=CONTRACT-91099,ou=contracts,o=orvena");
  EXPECT_EQ(options[1][2], "");
  const auto customer = TRegex(R"re(value="([^"]+CUSTOMER-[^"]+)")re").Search(usage);
  ASSERT_TRUE(customer);
  EXPECT_EQ(customer->Group(1), "cn=CUSTOMER-4711,ou=customers,o=orvena");
  const auto date = TRegex("Stav spotreby ku</td><[^>]+>([^<]+)"_w).Search(usage);
  ASSERT_TRUE(date);
  EXPECT_EQ(date->Group(1), "15.12.2026 06:00");

  // The cell region runs from the first "<tbody" after the date label up to "</form>".
  const auto m = usage.find("Stav spotreby ku</td>"_w);
  const auto s = usage.find("<tbody", m);
  const auto e = usage.find("</form>", s);
  ASSERT_NE(e, std::string::npos);
  const auto cells =
      AllMatches(usage.substr(s, e - s),
                 TRegex(R"re(<(td|th)[^<>]*>(<div[^>]+>)?([^<]+)(</div>)?</(td|th)>)re"));
  ASSERT_EQ(cells.size(), 18u);
  EXPECT_EQ(cells[0][1], "th");
  EXPECT_EQ(cells[0][3], "Volania");
  EXPECT_EQ(cells[3][3], "87 min");
  EXPECT_FALSE(cells[3][2].empty());  // div-wrapped
  EXPECT_EQ(cells[5][3], "Neobmedzene");
  EXPECT_TRUE(cells[5][2].empty());  // plain

  const auto invoices = client.Get(InvoicesTarget()).Body;
  const auto root = TRegex("var system_rootnode='([^']+)';").Search(invoices);
  ASSERT_TRUE(root);
  const auto data = client.Get("/selfcare/ebill/invoices?root=" + std::string(root->Group(1))).Body;
  const auto entries = AllMatches(
      data,
      TRegex(
          R"re(\[(\d+),(\d+),'[^']*','(\d+)',([0-9\.]+),([0-9\.]+),(\d+),(\d+),(\d+),'([^']*)'\])re"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0][5], "0");
  EXPECT_EQ(entries[1][5], "31.9");
  EXPECT_EQ(entries[2][4], "768.21");
  EXPECT_EQ(entries[2][9], "SKK");

  const auto fast = client.Post(FastTarget(), "id=ZTE0012345&imageField.x=0&imageField.y=18").Body;
  const auto free = TRegex("Voľné MB</div></td><td><[^>]+>([0-9\\.]+)"_w).Search(fast);
  const auto over = TRegex("MB nad voľné</div></td><td><[^>]+>([0-9\\.]+)"_w).Search(fast);
  ASSERT_TRUE(free && over);
  EXPECT_EQ(free->Group(1), "1024.5");
  EXPECT_EQ(over->Group(1), "0");
}

TEST_F(DemoPortalTest, PagesWithoutTheSessionCookieAreTheSignInPage) {
  const std::vector<TAddressCase> cases = {
      {"home", false, "/portal/dt", "", {}},
      {"usage", false, UsageTarget(), "", {}},
      {"contract",
       true,
       ContractTarget(),
       DemoContractBody("cn=CONTRACT-91099,ou=contracts,o=orvena"),
       {}},
      {"invoices", false, InvoicesTarget(), "", {}},
      {"invoice data", false, "/selfcare/ebill/invoices?root=4711-ebill-2026", "", {}},
      {"fast", true, FastTarget(), "id=ZTE0012345&imageField.x=5&imageField.y=9", {}},
  };
  // An array, which is a constant: clang 14 crashes printing a vector's initialiser that holds
  // "..."_w literals.
  const std::array<std::string_view, 5> forbidden = {
      "<label>Prihlásený</label>"_w, "Stav spotreby ku"_w, "system_rootnode", "data_invoices",
      "Zadané číslo nie je korektné"_w};
  auto check = [&](TPortalClient& client, const char* situation) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(situation) + ": " + c.Name);
      const auto reply = c.Post ? client.Post(c.Target, c.Body) : client.Get(c.Target);
      EXPECT_EQ(reply.Status, 200);
      EXPECT_TRUE(Has(reply.Body, "name=\"userName\""));
      for (auto f : forbidden) EXPECT_FALSE(Has(reply.Body, f)) << Cp1250ToUtf8(f);
    }
  };
  TPortalClient stranger(*Portal);
  check(stranger, "no cookie");

  TPortalClient client(*Portal);
  ASSERT_EQ(client.SignIn("demo", "demo").Status, 302);
  const auto bye = client.Get("/authentication/logout");
  EXPECT_TRUE(Has(bye.Body, "name=\"userName\""));
  check(client, "after sign-out");
}

TEST_F(DemoPortalTest, UnknownAddressesAndWrongMethodsAnswer404) {
  TPortalClient client(*Portal);
  ASSERT_EQ(client.SignIn("demo", "demo").Status, 302);
  EXPECT_EQ(client.Get("/portal/nothing").Status, 404);
  EXPECT_EQ(client.Get(FastTarget()).Status, 404);                // the statement is a POST
  EXPECT_EQ(client.Get(UsageTarget() + "&extra=1").Status, 404);  // queries match exactly
  EXPECT_EQ(client.Get("/selfcare/ebill/invoices?root=other").Status, 404);
}

TEST_F(DemoPortalTest, CompressesAsTheRequestOffers) {
  struct TCase {
    const char* Accept;
    const char* Encoding;
  };
  const TCase cases[] = {
      {"gzip", "gzip"},
      {"deflate", "deflate"},
      {"deflate, gzip", "deflate"},
      {"gzip;q=0, deflate", "deflate"},
      {"gzip;q=0", ""},
      {"br", ""},
      {"", ""},
  };
  TPortalClient client(*Portal);
  ASSERT_EQ(client.SignIn("demo", "demo").Status, 302);
  const auto plain = client.Get(UsageTarget()).Body;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Accept);
    httplib::Headers headers;
    if (*c.Accept) headers.emplace("Accept-Encoding", c.Accept);
    const auto reply = client.Get(UsageTarget(), headers);
    EXPECT_EQ(reply.Header("Content-Encoding"), c.Encoding);
    EXPECT_EQ(*c.Encoding ? Inflate(reply.Body) : reply.Body, plain);
  }
}

TEST_F(DemoPortalTest, ServesTheUpdateFeedOverPlainHttp) {
  httplib::Client http("127.0.0.1", Portal->HttpPort());
  const auto feed = http.Get("/update/orvena.xml");
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->status, 200);
  EXPECT_TRUE(Has(feed->body, "<orvena name=\"Orvena\">"));
  EXPECT_TRUE(Has(feed->body, "<id>16</id>"));
  EXPECT_TRUE(Has(feed->body, "<version>1.6.1</version>"));
  const auto other = http.Get("/update/other.xml");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
}

TEST_F(DemoPortalTest, LogsOneLinePerRequestWithoutPasswords) {
  TPortalClient client(*Portal);
  client.SignIn("demo", "Tajne-Heslo-42");
  ASSERT_EQ(client.SignIn("demo", "demo").Status, 302);
  client.Get("/portal/dt");
  const auto log = Portal->RequestLog();
  EXPECT_TRUE(Has(log, "https POST /authentication/login 200\n"));
  EXPECT_TRUE(Has(log, "https POST /authentication/login 302\n"));
  EXPECT_TRUE(Has(log, "https GET /portal/dt 200\n"));
  EXPECT_FALSE(Has(log, "Tajne-Heslo-42"));
  EXPECT_FALSE(Has(log, "password"));
}

// ---- Scenarios the integration tests use ----

TEST(PortalScenarios, SmsCodeIsAskedForAndChecked) {
  TPortal portal(ScenarioPath("sms"));
  TPortalClient client(portal);
  const auto asked = client.SignIn("sms", "sms");
  EXPECT_EQ(asked.Status, 200);
  EXPECT_TRUE(Has(asked.Body, "id=\"nssmscode1\""));
  EXPECT_FALSE(Has(asked.Body, "<label>Prihlásený</label>"_w));
  // Not signed in while the code is awaited.
  EXPECT_FALSE(Has(client.Get(UsageTarget()).Body, "Stav spotreby ku"_w));
  const auto wrong = client.Post("/authentication/validateSMSCode", "smsCode=654321");
  EXPECT_TRUE(Has(wrong.Body, "Nesprávne prihlasovacie meno, alebo heslo."_w));

  client.SignIn("sms", "sms");
  const auto right = client.Post("/authentication/validateSMSCode", "smsCode=123456");
  EXPECT_EQ(right.Status, 302);
  EXPECT_EQ(right.Header("Location"), "/portal/dt");
  EXPECT_TRUE(Has(client.Get("/portal/dt").Body, "<label>Prihlásený</label>"_w));
  const auto usage = client.Get(UsageTarget()).Body;
  const auto phone = TRegex("Stav spotreby pre telefónne číslo</td><[^>]+>(\\d+)"_w).Search(usage);
  ASSERT_TRUE(phone);  // one contract: the phone number names the table
  EXPECT_EQ(phone->Group(1), "0905111222");
  EXPECT_FALSE(Has(usage, "name=\"contractID\""));

  TPortalClient plain(portal);
  plain.SignIn("smsplain", "smsplain");
  const auto refused = plain.Post("/authentication/validateSMSCode", "smsCode=");
  EXPECT_FALSE(Has(refused.Body, "Nesprávne prihlasovacie meno, alebo heslo."_w));
  EXPECT_FALSE(Has(refused.Body, "<label>Prihlásený</label>"_w));
  EXPECT_FALSE(Has(refused.Body, "id=\"nssmscode1\""));
}

TEST(PortalScenarios, CodeChecksGateTheStatements) {
  const auto idField = ">ID\u00A0\u00A0\u00A0</label>"_w;
  const auto webpidRejected = "Vložili ste nesprávny webPID."_w;
  const auto idRejected = "Vložili ste nesprávny ID kód!"_w;
  const auto usageMarker = "Stav spotreby ku"_w;
  {
    TPortal portal(ScenarioPath("webpid"));
    TPortalClient client(portal);
    ASSERT_EQ(client.SignIn("webpid", "webpid").Status, 302);
    const auto home = client.Get("/portal/dt").Body;
    EXPECT_TRUE(Has(home, "webPID</label>"));
    EXPECT_TRUE(Has(home, idField));
    EXPECT_FALSE(Has(client.Get(UsageTarget()).Body, usageMarker));
    EXPECT_TRUE(Has(client.Post(WebPIDTarget(), "pid=99999").Body, webpidRejected));
    const auto passed = client.Post(WebPIDTarget(), "pid=12345").Body;
    EXPECT_FALSE(Has(passed, webpidRejected));
    EXPECT_TRUE(Has(client.Get(UsageTarget()).Body, usageMarker));
    EXPECT_FALSE(Has(client.Get("/portal/dt").Body, idField));
  }
  {
    TPortal portal(ScenarioPath("webpid-fallback"));
    TPortalClient client(portal);
    ASSERT_EQ(client.SignIn("fallback", "fallback").Status, 302);
    EXPECT_TRUE(Has(client.Post(WebPIDTarget(), "pid=12345").Body, webpidRejected));
    const auto id = client.Post(IdTarget(), "id=1234").Body;
    EXPECT_FALSE(Has(id, idField));
    EXPECT_TRUE(Has(client.Get(UsageTarget()).Body, usageMarker));
  }
  {
    TPortal portal(ScenarioPath("id-rejected"));
    TPortalClient marker(portal);
    ASSERT_EQ(marker.SignIn("idrej", "idrej").Status, 302);
    EXPECT_TRUE(Has(marker.Get("/portal/dt").Body, idField));
    const auto rejected = marker.Post(IdTarget(), "id=1234").Body;
    EXPECT_TRUE(Has(rejected, idField));
    EXPECT_TRUE(Has(rejected, idRejected));
    TPortalClient plain(portal);
    ASSERT_EQ(plain.SignIn("idplain", "idplain").Status, 302);
    const auto silent = plain.Post(IdTarget(), "id=").Body;
    EXPECT_TRUE(Has(silent, idField));
    EXPECT_FALSE(Has(silent, idRejected));
    EXPECT_FALSE(Has(plain.Get(UsageTarget()).Body, usageMarker));
  }
}

TEST(PortalScenarios, ThreeContractsWithTheSecondSelected) {
  TPortal portal(ScenarioPath("contracts3"));
  TPortalClient client(portal);
  ASSERT_EQ(client.SignIn("three", "three").Status, 302);
  const auto usage = client.Get(UsageTarget()).Body;
  const auto options = AllMatches(
      usage,
      TRegex(R"re(<option value="([^"]+CONTRACT[^"]+)"( selected="selected"|)>(\d+)</option>)re"));
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[0][2], "");
  EXPECT_EQ(options[1][2], " selected=\"selected\"");
  EXPECT_EQ(options[1][3], "0905000202");
  EXPECT_EQ(options[2][2], "");

  const auto customer = FormValue("cn=CUSTOMER-3003,ou=customers,o=orvena");
  for (std::size_t i : {0u, 2u}) {
    SCOPED_TRACE(options[i][3]);
    const auto page =
        client.Post(ContractTarget(), "hierarchyDN=" + customer + "&categoryDN=" + customer +
                                          "&contractID=" + FormValue(options[i][1]));
    EXPECT_TRUE(Has(page.Body, "Stav spotreby ku"_w));
    EXPECT_TRUE(Has(page.Body, "selected=\"selected\">" + options[i][3] + "</option>"));
  }
  // A contract asked for under another customer is not shown.
  const auto stranger = FormValue("cn=CUSTOMER-1,o=orvena");
  const auto refused =
      client.Post(ContractTarget(), "hierarchyDN=" + stranger + "&categoryDN=" + stranger +
                                        "&contractID=" + FormValue(options[0][1]));
  EXPECT_FALSE(Has(refused.Body, "Stav spotreby ku"_w));
}

TEST(PortalScenarios, FormValuesAreDecodedFromWindows1250) {
  TTempDir dir;
  const auto path = WriteScenario(dir, "encoded", R"({
    "accounts": [{"userName": "jožko", "password": "a&b=č ž+%",
                  "dataDevice": {"sn": "ZTE 0012345", "freeMB": "1", "overMB": "2"}}]})");
  TPortal portal(path);
  TPortalClient client(portal);
  EXPECT_EQ(client.SignIn("jožko"_w, "a&b=č ž+%"_w).Status, 302);
  EXPECT_TRUE(Has(client.Post(FastTarget(), "id=ZTE%200012345&imageField.x=1&imageField.y=1").Body,
                  "Voľné MB"_w));
  TPortalClient other(portal);
  EXPECT_EQ(other.SignIn("jožko"_w, "a&b=č ž+"_w).Status, 200);
}

TEST(PortalScenarios, CharsetIsDeclaredAndUsedAsTheScenarioSays) {
  TTempDir dir;
  const std::string account = R"("accounts": [{"userName": "u", "password": "p"}])";
  {
    TPortal portal(WriteScenario(dir, "utf8", R"({"charset": "utf-8", )" + account + "}"));
    TPortalClient client(portal);
    ASSERT_EQ(client.SignIn("u", "p").Status, 302);
    const auto home = client.Get("/portal/dt").Body;
    EXPECT_TRUE(Has(home, "charset=utf-8"));
    EXPECT_TRUE(Has(home, "<label>Prihlásený</label>"));  // UTF-8 bytes, as in this source
  }
  {
    TPortal portal(WriteScenario(dir, "none", R"({"charset": "none", )" + account + "}"));
    TPortalClient client(portal);
    ASSERT_EQ(client.SignIn("u", "p").Status, 302);
    auto home = client.Get("/portal/dt").Body;
    EXPECT_TRUE(Has(home, "<label>Prihlásený</label>"_w));
    for (auto& ch : home) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(Has(home, "CHARSET="));
  }
}

}  // namespace
}  // namespace orvena::test
