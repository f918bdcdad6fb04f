// orvena-cli accounts against a settings folder of its own, and a download from a stored
// account against orvena-portal.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "common/ini_store.h"
#include "common/settings_file.h"
#include "tests/support/portal_process.h"
#include "tests/support/process.h"

extern char** environ;

namespace orvena {
namespace {

namespace fs = std::filesystem;
using test::RunProcess;
using test::TProcessResult;
using test::TTempDir;

using TEnv = std::vector<std::pair<std::string, std::optional<std::string>>>;

class AccountsCliTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_.Path() + "/settings"; }
  std::string File() const { return Folder() + "/settings.dat"; }

  TProcessResult Cli(std::vector<std::string> args, const std::string& input = {},
                     const TEnv& env = {{"ORVENA_PASSWORD", std::nullopt}}) const {
    args.insert(args.begin(), {"--settings-dir", Folder(), "accounts"});
    return RunProcess(ORVENA_CLI_EXE, args, input, env, std::chrono::seconds(30));
  }
  nlohmann::json List() const {
    const auto result = Cli({"list", "--format", "json"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static unsigned Mode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
  }

  TTempDir dir_;
};

TEST_F(AccountsCliTest, AddSetListDelete) {
  ASSERT_EQ(Cli({"add", "jan", "--invoices", "--fast", "--sn", "SN-77", "--id", "1234"}).ExitCode,
            0);
  ASSERT_EQ(Cli({"add", "Šimon", "--no-usage", "--invoices", "--webpid", "54321", "--no-webpid"})
                .ExitCode,
            0);
  ASSERT_EQ(Cli({"add", "alena"}).ExitCode, 0);
  ASSERT_EQ(Cli({"set", "JAN", "--no-fast", "--rename", "Janko"}).ExitCode, 0);

  EXPECT_EQ(List(), nlohmann::json::parse(R"([
    {"login": "alena", "usage": true, "invoices": false, "fast": false, "sn": "", "id": "",
     "webpid": "", "no_webpid": false, "has_password": false},
    {"login": "Janko", "usage": true, "invoices": true, "fast": false, "sn": "SN-77",
     "id": "1234", "webpid": "", "no_webpid": false, "has_password": false},
    {"login": "Šimon", "usage": false, "invoices": true, "fast": false, "sn": "", "id": "",
     "webpid": "54321", "no_webpid": true, "has_password": false}])"));

  const auto tsv = Cli({"list"});
  EXPECT_EQ(tsv.ExitCode, 0);
  EXPECT_EQ(tsv.Out,
            "login\tusage\tinvoices\tfast\tsn\tid\twebpid\tno_webpid\thas_password\n"
            "alena\t1\t0\t0\t\t\t\t0\t0\n"
            "Janko\t1\t1\t0\tSN-77\t1234\t\t0\t0\n"
            "Šimon\t0\t1\t0\t\t\t54321\t1\t0\n");

  ASSERT_EQ(Cli({"delete", "ALENA"}).ExitCode, 0);
  EXPECT_EQ(List().size(), 2u);

  // Private files, a private folder.
  EXPECT_EQ(Mode(Folder()), 0700u);
  EXPECT_EQ(Mode(File()), 0600u);
  EXPECT_EQ(Mode(Folder() + "/settings.temp"), 0600u);
}

TEST_F(AccountsCliTest, RefusedChangesPrintTheMessageAndWriteNothing) {
  ASSERT_EQ(Cli({"add", "jan"}).ExitCode, 0);
  ASSERT_EQ(Cli({"add", "eva", "--fast"}).ExitCode, 0);
  const std::string before = Bytes(File());

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"add", "JAN"}, "Takéto prihlasovacie meno už existuje!\n"},
      {{"set", "eva", "--rename", "Jan"}, "Takéto prihlasovacie meno už existuje!\n"},
      {{"add", ""}, "Musíte zadať minimálne prihlasovacie meno!\n"},
      {{"add", "nový", "--no-usage"},
       "Musíte zvoliť aspoň jeden z výpisov \"Orvena\", \"Faktúry\" alebo \"Rýchly internet\"!\n"},
      {{"set", "jan", "--no-usage"},
       "Musíte zvoliť aspoň jeden z výpisov \"Orvena\", \"Faktúry\" alebo \"Rýchly internet\"!\n"},
      {{"set", "nikto", "--fast"}, "orvena-cli: nie je uložené konto \"nikto\"\n"},
      {{"delete", "nikto"}, "orvena-cli: nie je uložené konto \"nikto\"\n"},
      {{"add", "new", "--sn", "123456789012345"}, "orvena-cli: --sn môže mať najviac 14 znakov\n"},
      {{"add", "new", "--id", "12345"}, "orvena-cli: --id môže mať najviac 4 znaky\n"},
      {{"add", "new\r\n[Setup]"}, "orvena-cli: LOGIN nesmie obsahovať riadiace znaky\n"},
      {{"add", " new"}, "orvena-cli: LOGIN nesmie začínať ani končiť medzerou\n"},
      {{"add", "日本"}, "orvena-cli: LOGIN obsahuje znaky, ktoré Windows-1250 nepozná\n"},
      {{"add", "new", "--bogus"},
       "orvena-cli: neznáma voľba --bogus (pomoc: orvena-cli accounts add --help)\n"},
      {{"add", "new", "--rename", "x"},
       "orvena-cli: neznáma voľba --rename (pomoc: orvena-cli accounts add --help)\n"},
      {{"set", "jan", "--sn"},
       "orvena-cli: --sn potrebuje hodnotu (pomoc: orvena-cli accounts set --help)\n"},
  };
  for (const auto& c : cases) {
    const auto result = Cli(c.args);
    EXPECT_EQ(result.ExitCode, 2) << c.message;
    EXPECT_EQ(result.Err, c.message);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(Bytes(File()), before) << c.message;
  }
}

TEST_F(AccountsCliTest, PasswordFromTheEnvironmentOrInputIsNeverPrinted) {
  struct Case {
    const char* what;
    std::string input;
    std::optional<std::string> env;
    bool hasPassword;
  };
  const Case cases[] = {
      {"environment", "", "tajné heslo", true},
      {"standard input", "zo vstupu\n", std::nullopt, true},
      {"empty environment asks", "vstup\r\n", "", true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Cli({"add", "jan"}).ExitCode, 0) << c.what;
    const auto set = Cli({"set", "jan", "--password"}, c.input, {{"ORVENA_PASSWORD", c.env}});
    EXPECT_EQ(set.ExitCode, 0) << c.what << set.Err;
    const bool asked = set.Err.find("Heslo:") != std::string::npos;
    EXPECT_EQ(asked, !c.env || c.env->empty()) << c.what;
    const auto json = Cli({"list", "--format", "json"});
    const auto tsv = Cli({"list"});
    EXPECT_EQ(nlohmann::json::parse(json.Out)[0]["has_password"], c.hasPassword) << c.what;
    for (const auto* out : {&json.Out, &tsv.Out, &set.Err}) {
      EXPECT_EQ(out->find("tajn"), std::string::npos) << c.what;
      EXPECT_EQ(out->find("vstup"), std::string::npos) << c.what;
    }
    ASSERT_EQ(Cli({"set", "jan", "--no-password"}).ExitCode, 0);
    EXPECT_EQ(List()[0]["has_password"], false);
    ASSERT_EQ(Cli({"delete", "jan"}).ExitCode, 0);
  }
  // The password is kept byte for byte, blanks inside included.
  const auto stored = Cli({"add", "eva", "--password"}, "", {{"ORVENA_PASSWORD", "a b"}});
  ASSERT_EQ(stored.ExitCode, 0);
  TMemIniFile store;
  ASSERT_TRUE(LoadSettings(File(), store));
  EXPECT_EQ(store.ReadString("eva", "Pass", ""), "a b");
}

// With nothing to take a secret from (no environment variable, no line to read), a script
// must not clear or blank what is stored: the change is refused and nothing is written.
TEST_F(AccountsCliTest, SecretWithNothingToReadItFromIsRefused) {
  ASSERT_EQ(Cli({"add", "jan", "--password", "--id", "1234"}, "", {{"ORVENA_PASSWORD", "staré"}})
                .ExitCode,
            0);
  const std::string before = Bytes(File());
  const TEnv none = {
      {"ORVENA_PASSWORD", std::nullopt}, {"ORVENA_ID", std::nullopt}, {"ORVENA_WEBPID", ""}};
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {{"set", "jan", "--password"}, "", "heslo nebolo zadané (ani v ORVENA_PASSWORD)"},
      {{"set", "jan", "--fast", "--password"}, "\n", "heslo nebolo zadané (ani v ORVENA_PASSWORD)"},
      {{"set", "jan", "--id"}, "", "ID kód nebol zadaný (ani v ORVENA_ID)"},
      {{"set", "jan", "--webpid", "--fast"},
       "\r\n",
       "webPID kód nebol zadaný (ani v ORVENA_WEBPID)"},
  };
  for (const auto& c : cases) {
    const auto result = Cli(c.args, c.input, none);
    EXPECT_EQ(result.ExitCode, 2) << c.message;
    EXPECT_NE(result.Err.find("orvena-cli: " + c.message + "; nič sa nezapísalo\n"),
              std::string::npos)
        << result.Err;
    EXPECT_EQ(Bytes(File()), before) << c.message;
  }

  // Codes, like the password, come from the environment or the answer when given no value.
  ASSERT_EQ(Cli({"set", "jan", "--id", "--webpid"}, "54321\n",
                {{"ORVENA_ID", "4321"}, {"ORVENA_WEBPID", std::nullopt}})
                .ExitCode,
            0);
  const auto json = List();
  EXPECT_EQ(json[0]["id"], "4321");
  EXPECT_EQ(json[0]["webpid"], "54321");
  EXPECT_EQ(json[0]["has_password"], true);
  // An empty value clears a code.
  ASSERT_EQ(Cli({"set", "jan", "--id", ""}).ExitCode, 0);
  EXPECT_EQ(List()[0]["id"], "");
}

TEST_F(AccountsCliTest, FilesWrittenElsewhereAreHandledWithCare) {
  // A login longer than the dialog allows, stored by other means: found, changed, deleted.
  fs::create_directories(Folder());
  TMemIniFile store;
  store.WriteString("a-login-of-twenty-two", "Pass", "p");
  store.WriteString("Setup", "LastUser", "a-login-of-twenty-two");
  ASSERT_TRUE(SaveSettings(File(), store));
  EXPECT_EQ(Cli({"set", "A-LOGIN-OF-TWENTY-TWO", "--fast", "--rename", "short"}).ExitCode, 0);
  TMemIniFile renamed;
  ASSERT_TRUE(LoadSettings(File(), renamed));
  EXPECT_EQ(renamed.ReadString("short", "Pass", ""), "p");
  EXPECT_EQ(renamed.ReadString("Setup", "LastUser", ""), "short");  // follows the rename
  EXPECT_EQ(Cli({"delete", "short"}).ExitCode, 0);
  EXPECT_EQ(List().size(), 0u);

  // A settings file that cannot be read is never replaced.
  fs::remove(File());
  fs::create_directory(File());
  const auto result = Cli({"add", "jan"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Err, "orvena-cli: súbor s nastaveniami " + File() + " sa nedá prečítať\n");
  EXPECT_TRUE(fs::is_directory(File()));
}

TEST_F(AccountsCliTest, FolderThatCannotBeCreatedEndsWithItsMessage) {
  std::ofstream(dir_.Path() + "/file") << "x";
  const auto result = RunProcess(
      ORVENA_CLI_EXE, {"--settings-dir", dir_.Path() + "/file/sub", "accounts", "add", "jan"});
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Err, "Chyba pri vytváraní adresára určeného pre nastavenia programu!\n(" +
                            dir_.Path() + "/file/sub/)\nAplikácia bude ukončená.\n");
}

TEST_F(AccountsCliTest, KillDuringSaveLosesNoAccount) {
  // Enough accounts that a save takes a while.
  fs::create_directories(Folder());
  TMemIniFile store;
  for (int k = 0; k < 400; ++k) {
    const std::string login = "konto" + std::to_string(k);
    store.WriteString(login, "Pass", "heslo" + std::to_string(k));
    store.WriteString(login, "ID", std::to_string(1000 + k));
    store.WriteBool(login, "Orvena", true);
  }
  ASSERT_TRUE(SaveSettings(File(), store));

  // Kills land anywhere in a run: start, reading, writing, syncing, renaming.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Cli({"set", "konto7", "--sn", "first"}).ExitCode, 0);
  const auto runMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();

  const std::string exe = ORVENA_CLI_EXE;
  const std::string folder = Folder();
  std::mt19937 random(2026);
  std::uniform_int_distribution<long> delay(0, runMicros + runMicros / 5);
  int rounds = 0;
  // About a dozen runs or more, in a few seconds; longer only for slow (sanitizer) builds.
  const auto span = std::clamp(std::chrono::microseconds(runMicros * 12),
                               std::chrono::microseconds(std::chrono::seconds(4)),
                               std::chrono::microseconds(std::chrono::seconds(30)));
  const auto deadline = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string sn = std::to_string(rounds);
    std::vector<std::string> args = {exe,   "--settings-dir", folder, "accounts",
                                     "set", "konto7",         "--sn", sn};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    ::usleep(static_cast<useconds_t>(delay(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    TMemIniFile loaded;
    ASSERT_TRUE(LoadSettings(File(), loaded)) << "round " << rounds;
    ASSERT_EQ(loaded.ReadSections().size(), 400u) << "round " << rounds;
    for (int k = 0; k < 400; k += 37) {
      const std::string login = "konto" + std::to_string(k);
      ASSERT_EQ(loaded.ReadString(login, "Pass", ""), "heslo" + std::to_string(k)) << rounds;
    }
    ++rounds;
  }
  EXPECT_GE(rounds, 5);
  EXPECT_EQ(Mode(File()), 0600u);
}

TEST_F(AccountsCliTest, DownloadUsesTheStoredAccount) {
  test::TPortal portal(test::ScenarioPath("demo"));
  ASSERT_EQ(Cli({"add", "demo", "--password"}, "", {{"ORVENA_PASSWORD", "demo"}}).ExitCode, 0);
  ASSERT_EQ(Cli({"add", "aaa-other"}).ExitCode, 0);

  std::vector<std::string> args = portal.ClientArgs();
  args.insert(args.end(),
              {"--settings-dir", Folder(), "download", "--account", "DEMO", "--format", "json"});
  const auto result = RunProcess(ORVENA_CLI_EXE, args, "", {{"ORVENA_PASSWORD", std::nullopt}},
                                 std::chrono::seconds(60));
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  const auto json = nlohmann::json::parse(result.Out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << result.Out;
  EXPECT_FALSE(json["usage"].is_null());
  EXPECT_TRUE(json["invoices"].is_null());  // a new account downloads the usage statement only

  args.resize(args.size() - 4);
  args.insert(args.end(), {"--account", "nikto"});
  EXPECT_EQ(RunProcess(ORVENA_CLI_EXE, args).ExitCode, 2);
}

}  // namespace
}  // namespace orvena
