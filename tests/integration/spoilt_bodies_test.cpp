// orvena-cli against orvena-portal serving spoilt bodies: compressed streams cut short, pages
// larger than the cap, gzip bombs as a page and as the update feed. Each request fails with
// its cause, the statement is never reported as downloaded, and memory stays bounded.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "download_support.h"

namespace orvena::test {
namespace {

constexpr long kMiB = 1024 * 1024;
// The client's own size plus one capped page and its copies; a delivered bomb costs far more.
constexpr long kPeakLimitKiB = 96 * 1024;
// Sanitizers keep freed memory in quarantine and add shadow memory: no bound holds there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The demo scenario with the given content encoding and faults, written into dir.
std::string DemoWith(const TTempDir& dir, const std::string& encoding,
                     const nlohmann::json& faults) {
  std::ifstream in(ScenarioPath("demo"));
  nlohmann::json scenario = nlohmann::json::parse(in);
  scenario["encoding"] = encoding;
  scenario["faults"] = faults;
  const std::string path = dir.Path() + "/spoilt.json";
  std::ofstream(path) << scenario.dump(2);
  return path;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string AllText(const nlohmann::json& out) {
  std::string text;
  for (const auto& entry : Entries(out)) text += std::get<0>(entry) + "\n";
  return text;
}

struct TSpoiltPage {
  const char* Label;
  const char* Encoding;
  const char* Page;  // the portal address that is spoilt
  nlohmann::json Fault;
  std::vector<std::string> Statement;  // download arguments that reach it
  const char* Cause;
  const char* NotLogged;  // the statement's success entry
};

void PrintTo(const TSpoiltPage& c, std::ostream* os) {
  *os << c.Label;
}

class SpoiltPage : public testing::TestWithParam<TSpoiltPage> {};

TEST_P(SpoiltPage, FailsWithItsCauseInBoundedMemory) {
  const auto& c = GetParam();
  TTempDir dir;
  auto fault = c.Fault;
  fault["page"] = c.Page;
  TPortal portal(DemoWith(dir, c.Encoding, nlohmann::json::array({fault})));
  std::vector<std::string> args = {"--login", "demo"};
  args.insert(args.end(), c.Statement.begin(), c.Statement.end());
  TTempDir settings;
  std::vector<std::string> cli = portal.ClientArgs();
  cli.insert(cli.end(), {"--settings-dir", settings.Path(), "download"});
  cli.insert(cli.end(), args.begin(), args.end());
  cli.insert(cli.end(), {"--format", "json"});
  const TProcessResult r =
      RunProcess(ORVENA_CLI_EXE, cli, {}, {{"ORVENA_PASSWORD", "demo"}, {"LC_ALL", "C.UTF-8"}});

  EXPECT_NE(r.ExitCode, 0) << r.Err;
  const auto out = nlohmann::json::parse(r.Out, nullptr, false);
  const std::string log = AllText(out);
  EXPECT_NE(log.find(std::string("Chyba v spojení so serverom (Error: ") + c.Cause),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(c.NotLogged), std::string::npos) << log;
  EXPECT_GT(r.PeakKiB, 0);
  if (!kSanitized) {
    EXPECT_LT(r.PeakKiB, kPeakLimitKiB);
  }
  // Each of the three attempts met the spoilt body.
  const std::string requests = portal.RequestLog();
  EXPECT_EQ(Count(requests, "(padded)") + Count(requests, "(truncated)"), 3u) << requests;
}

const std::vector<std::string> kUsage = {"--usage"};
const std::vector<std::string> kInvoices = {"--invoices"};
constexpr const char* kUsageOk = "Výpis (Minúty/SMS) úspešne stiahnutý";
constexpr const char* kInvoicesOk = "Výpis (Posledné faktúry) úspešne stiahnutý";
constexpr const char* kIncomplete = "Odpoveď servera je neúplná: ";
constexpr const char* kTooBig = "Odpoveď servera je väčšia, ako je povolené: ";

INSTANTIATE_TEST_SUITE_P(
    Faults, SpoiltPage,
    testing::Values(
        TSpoiltPage{"TruncatedGzip",
                    "gzip",
                    "usage",
                    {{"truncateBody", 80}},
                    kUsage,
                    kIncomplete,
                    kUsageOk},
        TSpoiltPage{"TruncatedDeflate",
                    "deflate",
                    "invoiceData",
                    {{"truncateBody", 80}},
                    kInvoices,
                    kIncomplete,
                    kInvoicesOk},
        TSpoiltPage{"OversizedPage",
                    "identity",
                    "usage",
                    {{"padBytes", 24 * kMiB}},
                    kUsage,
                    kTooBig,
                    kUsageOk},
        TSpoiltPage{
            "GzipBomb", "gzip", "usage", {{"padBytes", 256 * kMiB}}, kUsage, kTooBig, kUsageOk}),
    [](const auto& info) { return std::string(info.param.Label); });

// The feed is plain HTTP, so anyone on the path may answer it: it has the small cap.
TEST(SpoiltFeed, BombAndOversizedFeedFailWithTheFeedCap) {
  for (const long padding : {4 * kMiB, 256 * kMiB}) {
    SCOPED_TRACE(padding);
    TTempDir dir;
    TPortal portal(
        DemoWith(dir, "gzip", nlohmann::json::array({{{"page", "feed"}, {"padBytes", padding}}})));
    auto args = portal.ClientArgs();
    args.insert(args.end(), {"check-update", "--format", "json"});
    const TProcessResult r = RunProcess(ORVENA_CLI_EXE, args);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    const auto out = nlohmann::json::parse(r.Out, nullptr, false);
    const std::string log = AllText(out);
    EXPECT_NE(log.find("Chyba v spojení so serverom (Error: Odpoveď servera je väčšia, ako je "
                       "povolené: more than 1 MiB"),
              std::string::npos)
        << log;
    EXPECT_EQ(out["newer"], false);
    if (!kSanitized) {
      EXPECT_LT(r.PeakKiB, kPeakLimitKiB);
    }
  }
}

}  // namespace
}  // namespace orvena::test
