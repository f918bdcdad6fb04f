#include "common/config.h"

#include "common/app_folder.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace orvena {
namespace {

using orvena::test::TScopedEnv;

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
  const struct {
    std::vector<std::string> Args;
    std::string Error;
  } bad[] = {
      {{"--portal-port", "0"}, "--portal-port potrebuje port od 1 do 65535"},
      {{"--portal-port=https"}, "--portal-port potrebuje port od 1 do 65535"},
      {{"--resolve", "host-only"}, "--resolve potrebuje HOST:PORT:ADDRESS, nie \"host-only\""},
      {{"--resolve", "h:port:1.2.3.4"},
       "--resolve potrebuje HOST:PORT:ADDRESS, nie \"h:port:1.2.3.4\""},
      {{"--portal-host"}, "--portal-host potrebuje hodnotu"},
  };
  for (const auto& c : bad) EXPECT_EQ(ParseCommandLine(c.Args, {}).Error, c.Error) << c.Args[0];
  // "-o" anywhere; what is no global option is left for the caller, in order.
  const auto late = ParseCommandLine({"--portal-host", "h", "check", "-o", "--bogus"}, {});
  EXPECT_TRUE(late.Error.empty()) << late.Error;
  EXPECT_TRUE(late.Config.TrafficLog);
  EXPECT_EQ(late.Rest, (std::vector<std::string>{"check", "--bogus"}));
  // The last value of an option wins; --resolve adds up.
  const auto twice = ParseCommandLine(
      {"--portal-host=a", "--resolve", "a:1:::1", "--portal-host", "b", "--resolve=b:2:127.0.0.1"},
      {});
  EXPECT_EQ(twice.Config.PortalHost, "b");
  EXPECT_EQ(twice.Config.Resolve, (std::vector<std::string>{"a:1:::1", "b:2:127.0.0.1"}));
  const auto help = ParseCommandLine({"--portal-host", "h", "--help"}, {});
  EXPECT_TRUE(help.Help);
  EXPECT_NE(help.HelpText.find("--settings-dir DIR"), std::string::npos) << help.HelpText;
  EXPECT_TRUE(ParseCommandLine({"--version"}, {}).Version);
}

// The start checks both front ends make: addresses curl can connect to, a CA file to read.
TEST(Config, StartChecksRefuseWhatWouldFailLater) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("orvena-check-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "ca.pem") << "-----BEGIN CERTIFICATE-----\n";
  ::mkfifo((dir / "fifo").c_str(), 0600);
  const struct {
    std::vector<std::string> Resolve;
    std::string CaFile;
    std::vector<std::string> Problems;
  } cases[] = {
      {{"h:1:127.0.0.1", "h:2:::1", "h:3:[::1]", "h:4:10.0.0.1,[fe80::1]"}, "", {}},
      {{}, (dir / "ca.pem").string(), {}},
      {{"h:1:localhost"}, "", {"--resolve h:1:localhost: \"localhost\" nie je IP adresa"}},
      {{"h:1:1.2.3.4,example.test", "h:2:1.2.3"},
       "",
       {"--resolve h:1:1.2.3.4,example.test: \"example.test\" nie je IP adresa",
        "--resolve h:2:1.2.3: \"1.2.3\" nie je IP adresa"}},
      {{},
       (dir / "missing.pem").string(),
       {"--ca-file " + (dir / "missing.pem").string() + ": súbor s certifikátmi neexistuje"}},
      {{}, dir.string(), {"--ca-file " + dir.string() + ": nie je súbor s certifikátmi"}},
      // A FIFO would hang the first request; it is no file of certificates.
      {{},
       (dir / "fifo").string(),
       {"--ca-file " + (dir / "fifo").string() + ": nie je súbor s certifikátmi"}},
  };
  for (const auto& c : cases) {
    TConfig config;
    config.Resolve = c.Resolve;
    config.CaFile = c.CaFile;
    EXPECT_EQ(CheckConfig(config), c.Problems);
  }
  fs::remove_all(dir);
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

TEST(Config, UpdateCheckIsOnOrOff) {
  TConfig config;
  EXPECT_TRUE(config.UpdateCheck);
  EXPECT_TRUE(ApplyConfigText(config, "update-check = off\n").empty());
  EXPECT_FALSE(config.UpdateCheck);
  const auto problems = ApplyConfigText(config, "update-check = no\n", "/etc/orvena/orvena.conf");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "/etc/orvena/orvena.conf:1: update-check potrebuje on alebo off");
  EXPECT_FALSE(config.UpdateCheck);
  EXPECT_TRUE(ParseCommandLine({"--update-check=on"}, config).Config.UpdateCheck);
}

TEST(Config, FilesOfAnInstallationSystemThenBesideThenUser) {
  struct TCase {
    const char* xdg;
    const char* home;
    std::optional<std::string> user;
  } cases[] = {
      {"/x/cfg", "/home/anna", "/x/cfg/Orvena/orvena.conf"},
      {nullptr, "/home/anna", "/home/anna/.config/Orvena/orvena.conf"},
      {"relative/cfg", "/home/anna", "/home/anna/.config/Orvena/orvena.conf"},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    TScopedEnv xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
    const auto paths = ConfigFilePaths();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], "/etc/orvena/orvena.conf");
    EXPECT_EQ(paths[1], GetAppFolder() + "orvena.conf");
    if (c.user) {
      ASSERT_EQ(paths.size(), 3u) << (c.xdg ? c.xdg : "(none)");
      EXPECT_EQ(paths[2], *c.user);
    } else {
      EXPECT_EQ(paths.size(), 2u);
    }
  }
}

TEST(Config, LaterFilesWinAndMissingOnesAreSkipped) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("orvena-config-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto write = [&](const char* name, const char* text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  };
  const std::vector<std::string> paths = {
      write("system.conf", "portal-host = system.test\nupdate-check = off\nportal-port = 8443\n"),
      (dir / "missing.conf").string(),
      write("user.conf", "portal-host = user.test\nupdate-host = \n"),
  };
  TConfig config;
  const auto problems = ApplyConfigFiles(config, paths);
  fs::remove_all(dir);
  EXPECT_EQ(config.PortalHost, "user.test");
  EXPECT_EQ(config.PortalPort, 8443);
  EXPECT_FALSE(config.UpdateCheck);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], paths[2] + ":2: update-host potrebuje HOST[:PORT]");
  // The command line still wins over every file.
  EXPECT_EQ(ParseCommandLine({"--portal-host", "cli.test"}, config).Config.PortalHost, "cli.test");
}

}  // namespace
}  // namespace orvena
