#include "common/config.h"

#include <gtest/gtest.h>

namespace orvena {
namespace {

TEST(Config, DefaultsGiveOriginAndDomain) {
  TConfig config;
  config.PortalHost = "moje.example.sk";
  EXPECT_EQ(config.PortalOrigin(), "https://moje.example.sk");
  EXPECT_EQ(config.EffectivePortalDomain(), "example.sk");
  config.PortalPort = 8443;
  config.PortalDomain = "other.sk";
  EXPECT_EQ(config.PortalOrigin(), "https://moje.example.sk:8443");
  EXPECT_EQ(config.EffectivePortalDomain(), "other.sk");
}

TEST(Config, FileThenCommandLine) {
  TConfig config;
  const auto problems = ApplyConfigText(config,
                                        "# installation\n"
                                        "portal-host = a.portal.test\r\n"
                                        "portal-port=9443\n"
                                        "resolve = a.portal.test:9443:127.0.0.1\n"
                                        "bogus = 1\n"
                                        "no equals sign\n");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("bogus"), std::string::npos);
  EXPECT_EQ(config.PortalHost, "a.portal.test");
  EXPECT_EQ(config.PortalPort, 9443);

  const auto line = ParseCommandLine({"-o", "--portal-host", "b.portal.test", "--resolve=x:1:::1",
                                      "--settings-dir", "/tmp/s", "request", "--raw", "URL"},
                                     config);
  ASSERT_TRUE(line.Error.empty()) << line.Error;
  EXPECT_TRUE(line.Config.TrafficLog);
  EXPECT_EQ(line.Config.PortalHost, "b.portal.test");
  EXPECT_EQ(line.Config.PortalPort, 9443);
  EXPECT_EQ(line.Config.Resolve.size(), 2u);
  EXPECT_EQ(line.Config.SettingsDir, "/tmp/s");
  EXPECT_EQ(line.Rest, (std::vector<std::string>{"request", "--raw", "URL"}));
}

TEST(Config, RefusesBadOptions) {
  const std::vector<std::vector<std::string>> bad = {
      {"--portal-port", "0"},          {"--portal-port", "https"}, {"--resolve", "host-only"},
      {"--resolve", "h:port:1.2.3.4"}, {"--portal-host"},
  };
  for (const auto& args : bad) EXPECT_FALSE(ParseCommandLine(args, {}).Error.empty()) << args[0];
  // "-o" counts only as the very first argument.
  const auto late = ParseCommandLine({"--portal-host", "h", "-o"}, {});
  EXPECT_FALSE(late.Config.TrafficLog);
  EXPECT_EQ(late.Rest, std::vector<std::string>{"-o"});
}

TEST(Config, SizeCapsTakeBytesOrABinarySuffix) {
  TConfig defaults;
  EXPECT_EQ(defaults.MaxPageSize, 16u << 20);
  EXPECT_EQ(defaults.MaxFeedSize, 1u << 20);
  const struct {
    const char* value;
    std::size_t bytes;  // 0: refused
  } cases[] = {{"1000", 1000},   {"64K", 64u << 10},
               {"2m", 2u << 20}, {"1G", 1u << 30},
               {"0", 0},         {"", 0},
               {"5T", 0},        {"-1", 0},
               {"1.5M", 0},      {"99999999999999999999", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TConfig config;
    const auto problems = ApplyConfigText(config, std::string("max-page-size = ") + c.value);
    EXPECT_EQ(problems.empty(), c.bytes != 0);
    EXPECT_EQ(config.MaxPageSize, c.bytes ? c.bytes : defaults.MaxPageSize);
  }
  const auto line = ParseCommandLine({"--max-feed-size=512K", "check-update"}, {});
  ASSERT_TRUE(line.Error.empty()) << line.Error;
  EXPECT_EQ(line.Config.MaxFeedSize, 512u << 10);
  EXPECT_EQ(line.Rest, std::vector<std::string>{"check-update"});
}

}  // namespace
}  // namespace orvena
