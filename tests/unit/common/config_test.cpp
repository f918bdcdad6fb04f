#include "common/config.h"

#include "common/app_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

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

TEST(Config, UpdateCheckIsOnOrOff) {
  TConfig config;
  EXPECT_TRUE(config.UpdateCheck);
  EXPECT_TRUE(ApplyConfigText(config, "update-check = off\n").empty());
  EXPECT_FALSE(config.UpdateCheck);
  const auto problems = ApplyConfigText(config, "update-check = no\n", "/etc/orvena/orvena.conf");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "/etc/orvena/orvena.conf:1: update-check needs on or off");
  EXPECT_FALSE(config.UpdateCheck);
  EXPECT_TRUE(ParseCommandLine({"--update-check=on"}, config).Config.UpdateCheck);
}

// Sets an environment variable for one scope, then puts the old value back.
class TEnvVar {
 public:
  TEnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~TEnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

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
    TEnvVar xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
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
  EXPECT_EQ(problems[0], paths[2] + ":2: update-host needs HOST[:PORT]");
  // The command line still wins over every file.
  EXPECT_EQ(ParseCommandLine({"--portal-host", "cli.test"}, config).Config.PortalHost, "cli.test");
}

}  // namespace
}  // namespace orvena
