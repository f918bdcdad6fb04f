// Faults that a scenario puts on an address: statuses, drops, refresh pages, redirect loops,
// delays, slow, padded and truncated bodies, as the reliability and cancel tests of the
// clients need them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "common/regex.h"
#include "common/text.h"
#include "tests/support/portal_process.h"
#include "tests/unit/portal/portal_client.h"

namespace orvena::test {
namespace {

bool Has(const std::string& body, std::string_view marker) {
  return body.find(marker) != std::string::npos;
}

// The refresh target of a page, read with the pattern the request worker uses.
std::string RefreshTarget(const std::string& page) {
  const TRegex re(R"(<meta[^>]*http-equiv="refresh"[^>]*content="\d+;url=([^>"]+)[^>]*/?>)", true);
  const auto m = re.Search(page);
  return m ? std::string(m->Group(1)) : std::string{};
}

class PortalFaultsTest : public ::testing::Test {
 protected:
  // One account "u"/"p" with one contract and invoices, plus the given faults.
  void Start(const std::string& faults) {
    const auto path = Dir.Path() + "/faults.json";
    std::ofstream(path) << R"({
      "accounts": [{"userName": "u", "password": "p",
                    "contracts": [{"number": "0905000001", "rows": [["Voľné SMS", "5"]]}],
                    "invoices": {"rootnode": "R1", "entries": []}}],
      "feed": {"name": "Orvena", "id": 16, "version": "1.6.1", "url": "http://127.0.0.1/"},
      "faults": )" << faults
                        << "}";
    Portal = std::make_unique<TPortal>(path);
    Client = std::make_unique<TPortalClient>(*Portal);
  }
  void SignIn() { ASSERT_EQ(Client->SignIn("u", "p").Status, 302); }

  TTempDir Dir;
  std::unique_ptr<TPortal> Portal;
  std::unique_ptr<TPortalClient> Client;
};

TEST_F(PortalFaultsTest, StatusForTheFirstRequestsThenThePage) {
  Start(R"([{"page": "usage", "status": 503, "times": 2}, {"page": "feed", "status": 404}])");
  SignIn();
  EXPECT_EQ(Client->Get(UsageTarget()).Status, 503);
  EXPECT_EQ(Client->Get(UsageTarget()).Status, 503);
  const auto third = Client->Get(UsageTarget());
  EXPECT_EQ(third.Status, 200);
  EXPECT_TRUE(Has(third.Body, "Stav spotreby ku"_w));
  EXPECT_EQ(Client->Get("/portal/dt").Status, 200);  // other addresses are untouched

  httplib::Client http("127.0.0.1", Portal->HttpPort());
  for (int i = 0; i < 2; ++i) {
    const auto feed = http.Get("/update/orvena.xml");
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->status, 404);  // no "times": every request
  }
}

TEST_F(PortalFaultsTest, DroppedConnectionGivesNoAnswer) {
  Start(R"([{"page": "home", "drop": true, "times": 1}])");
  SignIn();
  EXPECT_EQ(Client->Get("/portal/dt").Status, 0);
  EXPECT_EQ(Client->Get("/portal/dt").Status, 200);
  EXPECT_TRUE(Has(Portal->RequestLog(), "https GET /portal/dt - (dropped)"));
}

TEST_F(PortalFaultsTest, RefreshPageLeadsToTheAnswerOfThePostedForm) {
  Start(R"([{"page": "login", "refresh": "relative", "times": 1},
            {"page": "usage", "refresh": "absolute", "times": 1}])");
  // The sign-in POST is answered by a refresh page; its target, fetched with GET, brings the
  // sign-in's own answer, cookie included.
  const auto interstitial = Client->SignIn("u", "p");
  EXPECT_EQ(interstitial.Status, 200);
  EXPECT_FALSE(Has(interstitial.Body, "<label>Prihlásený</label>"_w));
  EXPECT_EQ(RefreshTarget(interstitial.Body), "/login");
  const auto answer = Client->Get("/authentication/login");
  EXPECT_EQ(answer.Status, 302);
  EXPECT_TRUE(Has(Client->Get("/portal/dt").Body, "<label>Prihlásený</label>"_w));

  const auto usage = Client->Get(UsageTarget());
  const auto target = RefreshTarget(usage.Body);
  EXPECT_EQ(target,
            "https://moje.orvena.test:" + std::to_string(Portal->HttpsPort()) + UsageTarget());
  EXPECT_TRUE(Has(Client->Get(UsageTarget()).Body, "Stav spotreby ku"_w));
}

TEST_F(PortalFaultsTest, EndlessRefreshAndRedirectLoopNeverReachThePage) {
  Start(R"([{"page": "invoices", "refresh": "endless"}, {"page": "home", "redirectLoop": true}])");
  SignIn();
  for (int i = 0; i < 3; ++i) {
    const auto page = Client->Get(InvoicesTarget());
    EXPECT_EQ(RefreshTarget(page.Body).rfind("https://", 0), 0u);
    EXPECT_FALSE(Has(page.Body, "system_rootnode"));
    const auto loop = Client->Get("/portal/dt");
    EXPECT_EQ(loop.Status, 302);
    EXPECT_EQ(loop.Header("Location"), "/portal/dt");
  }
}

TEST_F(PortalFaultsTest, DelayAndSlowBodyStillDeliverThePage) {
  Start(
      R"([{"page": "usage", "delayMs": 300, "slowBody": {"chunkBytes": 200, "intervalMs": 10}}])");
  SignIn();
  const auto before = std::chrono::steady_clock::now();
  const auto slow = Client->Get(UsageTarget());
  // Logged before the answer went out, so the line is there the moment the answer is read.
  EXPECT_TRUE(Has(Portal->RequestLog(), "https GET " + UsageTarget() + " 200\n"));
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_EQ(slow.Status, 200);
  EXPECT_EQ(slow.Header("Transfer-Encoding"), "chunked");
  EXPECT_TRUE(Has(slow.Body, "Stav spotreby ku"_w));
  EXPECT_TRUE(Has(slow.Body, "</html>"));
}

TEST_F(PortalFaultsTest, PaddedAndTruncatedBodiesKeepTheirContentLength) {
  Start(R"([{"page": "usage", "padBytes": 4000000}, {"page": "feed", "padBytes": 100},
            {"page": "invoices", "truncateBody": 60}])");
  SignIn();
  const httplib::Headers gzip = {{"Accept-Encoding", "gzip"}};
  // A bomb: small on the wire, the page and millions of blanks once inflated.
  const auto bomb = Client->Get(UsageTarget(), gzip);
  EXPECT_EQ(bomb.Status, 200);
  EXPECT_EQ(bomb.Header("Content-Encoding"), "gzip");
  EXPECT_LT(bomb.Body.size(), 100000u);
  const auto inflated = Inflate(bomb.Body);
  EXPECT_GT(inflated.size(), 4000000u);
  EXPECT_TRUE(Has(inflated, "Stav spotreby ku"_w));
  EXPECT_EQ(inflated.find_first_not_of(' ', inflated.size() - 4000000), std::string::npos);
  // Without compression the padding travels as it is.
  EXPECT_GT(Client->Get(UsageTarget()).Body.size(), 4000000u);
  httplib::Client http("127.0.0.1", Portal->HttpPort());
  const auto feed = http.Get("/update/orvena.xml");
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->body.substr(feed->body.size() - 100), std::string(100, ' '));

  const auto cut = Client->Get(InvoicesTarget(), gzip);
  EXPECT_EQ(cut.Status, 200);  // the client read every byte the Content-Length promised
  EXPECT_EQ(Inflate(cut.Body), "<inflate failed>");
  EXPECT_TRUE(Has(Portal->RequestLog(), "https GET " + UsageTarget() + " 200 (padded)"));
  EXPECT_TRUE(Has(Portal->RequestLog(), "https GET " + InvoicesTarget() + " 200 (truncated)"));
}

}  // namespace
}  // namespace orvena::test
