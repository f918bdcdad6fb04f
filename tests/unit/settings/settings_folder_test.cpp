/*
 * Checks where the settings folder is placed, that it is created on demand for its owner alone,
 * and which message comes back when it cannot be created. Each test works below its own temporary
 * root and changes the environment just for its own scope, so the user's real configuration stays
 * out of it. The returned path ends in one slash, and the settings file name follows it directly.
 */
#include "common/settings_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/text.h"
#include "tests/support/scoped_env.h"

namespace orvena {
namespace {

using orvena::test::TScopedEnv;

namespace fs = std::filesystem;

class SettingsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvena-folder-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static unsigned Mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
  }
  fs::path root_;
};

TEST_F(SettingsFolderTest, PerUserFolderUnderTheConfigurationFolder) {
  struct Case {
    const char* what;
    std::optional<std::string> xdg;
    std::string expected;
  };
  const std::string home = (root_ / "home").string();
  const Case cases[] = {
      {"XDG_CONFIG_HOME", (root_ / "xdg").string(), (root_ / "xdg" / "Orvena").string() + "/"},
      {"no XDG_CONFIG_HOME", std::nullopt, home + "/.config/Orvena/"},
      {"a relative XDG_CONFIG_HOME is ignored", std::string("relative/cfg"),
       home + "/.config/Orvena/"},
  };
  // HOME stays set for the whole loop because two of the three cases fall back to it. The folder
  // it names does not exist, so its parents have to be created too.
  TScopedEnv homeEnv("HOME", home.c_str());
  for (const auto& c : cases) {
    TScopedEnv xdgEnv("XDG_CONFIG_HOME", c.xdg ? c.xdg->c_str() : nullptr);
    const TSettingsFolder folder = GetSettingsFolder(TConfig{});
    EXPECT_TRUE(folder.Ok()) << c.what;
    EXPECT_EQ(folder.Path, c.expected) << c.what;
    EXPECT_TRUE(fs::is_directory(folder.Path)) << c.what;
    EXPECT_EQ(Mode(folder.Path), 0700u) << c.what;
    EXPECT_EQ(SettingsFileName(folder), c.expected + "settings.dat");
  }
}

TEST_F(SettingsFolderTest, SettingsDirOverrides) {
  TConfig config;
  // Neither a nor b exists yet, so both levels have to be made.
  config.SettingsDir = (root_ / "a" / "b").string();
  const TSettingsFolder folder = GetSettingsFolder(config);
  EXPECT_TRUE(folder.Ok());
  EXPECT_EQ(folder.Path, config.SettingsDir + "/");
  EXPECT_EQ(Mode(root_ / "a" / "b"), 0700u);

  // An existing folder keeps its mode.
  fs::create_directory(root_ / "shared");
  fs::permissions(root_ / "shared", fs::perms(0755));
  // This time the setting already ends in a slash, which must not be doubled in the returned path.
  config.SettingsDir = (root_ / "shared").string() + "/";
  EXPECT_EQ(GetSettingsFolder(config).Path, config.SettingsDir);
  EXPECT_EQ(Mode(root_ / "shared"), 0755u);
}

TEST_F(SettingsFolderTest, FolderThatCannotBeCreatedGivesTheMessage) {
  // A regular file stands where a parent folder is needed. That fails for a superuser too, which a
  // refusal by permissions would not.
  std::ofstream(root_ / "file") << "x";
  TConfig config;
  config.SettingsDir = (root_ / "file" / "sub").string();
  const TSettingsFolder folder = GetSettingsFolder(config);
  EXPECT_FALSE(folder.Ok());
  EXPECT_EQ(folder.Path, config.SettingsDir + "/");
  EXPECT_EQ(folder.Error,
            std::string("Chyba pri vytváraní adresára určeného pre nastavenia programu!"_w) +
                "\r\n(" + folder.Path + ")\r\n" + std::string("Aplikácia bude ukončená."_w));
}

}  // namespace
}  // namespace orvena
