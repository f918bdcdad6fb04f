// orvena-cli accounts against a settings folder of its own, and a download from a stored
// account against orvena-portal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "common/ini_store.h"
#include "common/settings_file.h"
#include "common/settings_key.h"
#include "tests/support/child_process.h"
#include "tests/support/portal_process.h"
#include "tests/support/process.h"

// Runs the real command-line program as a child process and checks its exit status, its output and
// the files it leaves in a settings folder. The fixture supplies a temporary folder; Cli runs one
// accounts command there and List reads the accounts back through the program, while some tests
// open the file with LoadSettings to see values that the listing leaves out. Where runs must
// overlap or be killed midway, the children are started with posix_spawn, since Cli returns only
// after its command has ended. The permission tests switch to an ordinary user when they are
// started as root, because root is not held back by permission bits.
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
  // Lies below the temporary folder and does not exist at first, so the first add in a test also
  // covers creating it. Tests that write a settings file themselves have to create it beforehand.
  std::string Folder() const { return dir_.Path() + "/settings"; }
  std::string File() const { return Folder() + "/settings.dat"; }

  // Runs one accounts command to its end, within 30 seconds. In env, nullopt takes a variable away
  // while "" sets it to nothing. The default removes ORVENA_PASSWORD, so that a value from the
  // developer's shell cannot change a result; a caller that passes its own env replaces this
  // default and has to name the variable itself.
  TProcessResult Cli(std::vector<std::string> args, const std::string& input = {},
                     const TEnv& env = {{"ORVENA_PASSWORD", std::nullopt}}) const {
    // The folder option and the command go in front, so callers begin with the subcommand:
    // {"list"} becomes --settings-dir FOLDER accounts list.
    args.insert(args.begin(), {"--settings-dir", Folder(), "accounts"});
    return RunProcess(ORVENA_CLI_EXE, args, input, env, std::chrono::seconds(30));
  }
  // A failed run is recorded with its error text first; parse then throws if the output is not
  // JSON, so no test goes on with a made-up list.
  nlohmann::json List() const {
    const auto result = Cli({"list", "--format", "json"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }
  // Raw contents, for comparing the file before and after a command. A file that cannot be opened
  // gives an empty string, so the first copy has to come from a file known to exist.
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Keeps the nine permission bits and masks out the file type: a private regular file gives 0600,
  // not 0100600. Because st starts zeroed, a path that does not exist gives 0, a mode that no test
  // expects.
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
  // The code and --no-webpid do not cancel each other: the listing below shows 54321 together with
  // no_webpid true. Turning usage off is accepted because invoices is on; with no statement chosen
  // the command is refused, as the next test shows.
  ASSERT_EQ(Cli({"add", "Šimon", "--no-usage", "--invoices", "--webpid", "54321", "--no-webpid"})
                .ExitCode,
            0);
  ASSERT_EQ(Cli({"add", "alena"}).ExitCode, 0);
  // JAN finds jan, so logins match without regard to case. Fields that are not named keep their
  // values: invoices, sn and id are still there under the new login.
  ASSERT_EQ(Cli({"set", "JAN", "--no-fast", "--rename", "Janko"}).ExitCode, 0);

  // Sorted by login, not by the order of adding: alena was added last and comes first. Plain byte
  // order would put the capital J before a, so the comparison ignores case. alena, added without
  // options, also shows the defaults: usage on, the rest off or empty.
  EXPECT_EQ(List(), nlohmann::json::parse(R"([
    {"login": "alena", "usage": true, "invoices": false, "fast": false, "sn": "", "id": "",
     "webpid": "", "no_webpid": false, "has_password": false},
    {"login": "Janko", "usage": true, "invoices": true, "fast": false, "sn": "SN-77",
     "id": "1234", "webpid": "", "no_webpid": false, "has_password": false},
    {"login": "Šimon", "usage": false, "invoices": true, "fast": false, "sn": "", "id": "",
     "webpid": "54321", "no_webpid": true, "has_password": false}])"));

  const auto tsv = Cli({"list"});
  EXPECT_EQ(tsv.ExitCode, 0);
  // The same accounts as tab-separated text. Booleans turn into 1 and 0, and empty codes still
  // take their field, so each row keeps the nine columns of the header.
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
  // settings.temp keeps the state before the last save, which the test of a damaged file relies
  // on, so it holds the same private data and needs the same mode.
  EXPECT_EQ(Mode(Folder() + "/settings.temp"), 0600u);
}

TEST_F(AccountsCliTest, RefusedChangesPrintTheMessageAndWriteNothing) {
  ASSERT_EQ(Cli({"add", "jan"}).ExitCode, 0);
  ASSERT_EQ(Cli({"add", "eva", "--fast"}).ExitCode, 0);
  // One copy serves the whole table: a refusal must not change the file, so the cases do not
  // depend on their order.
  const std::string before = Bytes(File());

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Account rules (login taken, login empty, no statement chosen) are printed bare, the other
  // refusals start with "orvena-cli: ". The length limits are tried one past the edge: 15
  // characters for --sn, where 14 are allowed, and 5 for --id, where 4 are. The login with a line
  // break and [Setup] could otherwise start a section of its own in the INI text.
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
    // The accounts commands end with 2 when they refuse their arguments; in later tests a settings
    // file that cannot be read or saved gives 1.
    EXPECT_EQ(result.ExitCode, 2) << c.message;
    EXPECT_EQ(result.Err, c.message);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(Bytes(File()), before) << c.message;
  }
}

TEST_F(AccountsCliTest, PasswordFromTheEnvironmentOrInputIsNeverPrinted) {
  // env distinguishes a variable that is not set (nullopt) from one that is set but empty; both
  // must lead to the prompt.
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
  // Each round adds jan and deletes him at the end, so the next round can add him again and index
  // 0 in the listing is his.
  for (const auto& c : cases) {
    ASSERT_EQ(Cli({"add", "jan"}).ExitCode, 0) << c.what;
    const auto set = Cli({"set", "jan", "--password"}, c.input, {{"ORVENA_PASSWORD", c.env}});
    EXPECT_EQ(set.ExitCode, 0) << c.what << set.Err;
    const bool asked = set.Err.find("Heslo:") != std::string::npos;
    // The prompt goes to standard error and must appear exactly when the variable gave no
    // password, so a script that sets it is not asked.
    EXPECT_EQ(asked, !c.env || c.env->empty()) << c.what;
    const auto json = Cli({"list", "--format", "json"});
    const auto tsv = Cli({"list"});
    EXPECT_EQ(nlohmann::json::parse(json.Out)[0]["has_password"], c.hasPassword) << c.what;
    // The needles are pieces of the test passwords: "tajn" of the one from the environment,
    // "vstup" of both typed ones. Standard error of the set command is searched too, since the
    // prompt is written there.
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
  // The listing tells only whether a password exists, so its value has to be read from the store.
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
  // ORVENA_WEBPID is empty rather than unset, which has to count as no value as well.
  const TEnv none = {
      {"ORVENA_PASSWORD", std::nullopt}, {"ORVENA_ID", std::nullopt}, {"ORVENA_WEBPID", ""}};
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  // The inputs cover both ways of giving no answer: the end of input and an empty line, with \n or
  // \r\n. Two cases add --fast, once before and once after the secret, to show that the valid part
  // of a refused command is not saved either.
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
    // Searched for, not compared whole, because a prompt may stand before the message on standard
    // error.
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
  // The single input line went to webpid because id was already answered by ORVENA_ID; had the
  // program read a line for id first, 54321 would have been used up there.
  const auto json = List();
  EXPECT_EQ(json[0]["id"], "4321");
  EXPECT_EQ(json[0]["webpid"], "54321");
  EXPECT_EQ(json[0]["has_password"], true);
  // An empty value clears a code.
  ASSERT_EQ(Cli({"set", "jan", "--id", ""}).ExitCode, 0);
  // An explicit empty argument counts as a value, unlike --id with nothing after it, which looks
  // for an answer and is refused when there is none.
  EXPECT_EQ(List()[0]["id"], "");
}

TEST_F(AccountsCliTest, FilesWrittenElsewhereAreHandledWithCare) {
  // A login longer than the dialog allows, stored by other means: found, changed, deleted.
  fs::create_directories(Folder());
  // Written straight to the store, past the checks that add makes. Setup holds a second mention of
  // the login, which a rename has to change as well.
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
  // A directory under the file's name cannot be read as a file by root either, so the test does
  // not depend on who runs it, as one with permission bits would.
  fs::create_directory(File());
  const auto result = Cli({"add", "jan"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Err,
            "orvena-cli: Nastavenia sa nedajú prečítať: " + File() + " is not a regular file\n");
  EXPECT_TRUE(fs::is_directory(File()));
}

TEST_F(AccountsCliTest, FolderThatCannotBeCreatedEndsWithItsMessage) {
  // A plain file where a parent folder is needed makes creating file/sub fail, for root too.
  std::ofstream(dir_.Path() + "/file") << "x";
  const auto result = RunProcess(
      ORVENA_CLI_EXE, {"--settings-dir", dir_.Path() + "/file/sub", "accounts", "add", "jan"});
  EXPECT_EQ(result.ExitCode, 2);
  // The message shows the folder with a slash at its end, which the argument did not have.
  EXPECT_EQ(result.Err, "Chyba pri vytváraní adresára určeného pre nastavenia programu!\n(" +
                            dir_.Path() + "/file/sub/)\nAplikácia bude ukončená.\n");
}

TEST_F(AccountsCliTest, KillDuringSaveLosesNoAccount) {
  // Enough accounts that a save takes a while.
  fs::create_directories(Folder());
  TMemIniFile store;
  // The password follows from the number, so an account can be checked later without keeping a
  // copy: konto37 must hold heslo37.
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
  // The time of one complete run sets the scale for the kill delays and for the length of the
  // test, so both suit slow and fast machines.
  const auto runMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();

  const std::string exe = ORVENA_CLI_EXE;
  const std::string folder = Folder();
  // A fixed seed, so the draws do not change from one test run to the next; what varies is the
  // measured time that scales them.
  std::mt19937 random(2026);
  // Reaches a fifth past a full run, so that the last steps are covered and some commands get to
  // finish: a run of 10000 microseconds gives delays from 0 to 12000.
  std::uniform_int_distribution<long> delay(0, runMicros + runMicros / 5);
  int rounds = 0;
  // About a dozen runs or more, in a few seconds; longer only for slow (sanitizer) builds.
  const auto span = std::clamp(std::chrono::microseconds(runMicros * 12),
                               std::chrono::microseconds(std::chrono::seconds(4)),
                               std::chrono::microseconds(std::chrono::seconds(30)));
  const auto deadline = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < deadline) {
    // The round number makes the value differ from the last round's, so each command has a real
    // change to save.
    const std::string sn = std::to_string(rounds);
    std::vector<std::string> args = {exe,   "--settings-dir", folder, "accounts",
                                     "set", "konto7",         "--sn", sn};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change between this loop and the
    // spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    ::usleep(static_cast<useconds_t>(delay(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    // The child has been waited for, so nothing is writing any more and the file is seen as the
    // kill left it.
    TMemIniFile loaded;
    ASSERT_TRUE(LoadSettings(File(), loaded)) << "round " << rounds;
    const auto sections = loaded.ReadSections();
    // Counted by name, so a section that is not an account would not disturb the 400.
    ASSERT_EQ(std::count_if(sections.begin(), sections.end(),
                            [](const std::string& name) { return name.starts_with("konto"); }),
              400)
        << "round " << rounds;
    // A sample of 11 accounts (0, 37, 74 and so on to 370) is compared by value, since a section
    // could still be there with its contents damaged.
    for (int k = 0; k < 400; k += 37) {
      const std::string login = "konto" + std::to_string(k);
      ASSERT_EQ(loaded.ReadString(login, "Pass", ""), "heslo" + std::to_string(k)) << rounds;
    }
    ++rounds;
  }
  // Keeps the test from passing when hardly any kill took place.
  EXPECT_GE(rounds, 5);
  EXPECT_EQ(Mode(File()), 0600u);
}

// Starts the command without waiting; Wait gives its exit status.
pid_t Spawn(std::vector<std::string> args) {
  // args was passed by value and lives until the spawn has returned, so the pointers stay valid
  // for as long as they are needed.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Sends the child's standard output to /dev/null, so that many children do not write into the
  // test's own output. Standard error is left open, and an error message still shows up.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // A failed start becomes -1, which Wait turns into a result that is never 0.
  return spawned == 0 ? pid : -1;
}
// Gives -1 for a failed start, a failed wait and a child ended by a signal, so comparing with 0
// catches them all. The check for a negative pid has to come first: waitpid(-1) would wait for
// whichever child ends next. Call it once for each pid, as it also removes the ended child.
int Wait(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AccountsCliTest, ConcurrentChangesLoseNothing) {
  // Puts the program's path in front, because Spawn takes args[0] as the file to run.
  const auto command = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {ORVENA_CLI_EXE, "--settings-dir", Folder(), "accounts"});
    return args;
  };
  // 100 additions at once: every one is there.
  std::vector<pid_t> adds;
  // All are started before the first Wait, so their runs overlap. Each one reads the file, adds
  // its account and saves; unless a lock covers all three steps, a later save drops accounts that
  // were added after its own read.
  for (int k = 0; k < 100; ++k)
    adds.push_back(Spawn(command({"add", "konto" + std::to_string(k)})));
  for (const pid_t pid : adds) EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(List().size(), 100u);

  // Two changes of one account at once, 50 times: both stay.
  for (int round = 0; round < 50; ++round) {
    // New values in each round, so a leftover cannot pass: round 3 expects SN3 and 1003.
    const std::string sn = "SN" + std::to_string(round);
    const std::string id = std::to_string(1000 + round);
    const pid_t first = Spawn(command({"set", "konto7", "--sn", sn}));
    const pid_t second = Spawn(command({"set", "konto7", "--id", id}));
    ASSERT_EQ(Wait(first), 0);
    ASSERT_EQ(Wait(second), 0);
    // Had one command read the file before the other saved, its own save would bring back the
    // other field's value from the round before.
    TMemIniFile store;
    ASSERT_TRUE(LoadSettings(File(), store));
    ASSERT_EQ(store.ReadString("konto7", "SN", ""), sn) << "round " << round;
    ASSERT_EQ(store.ReadString("konto7", "ID", ""), id) << "round " << round;
  }
  // The lock has a file of its own beside the data.
  EXPECT_TRUE(fs::is_regular_file(Folder() + "/settings.lock"));
}

TEST_F(AccountsCliTest, ADamagedFileIsReadFromItsBackupAndReplacedOnlyWhenAskedTo) {
  ASSERT_EQ(Cli({"add", "jan"}).ExitCode, 0);
  ASSERT_EQ(Cli({"add", "eva"}).ExitCode, 0);  // settings.temp holds "jan" alone
  // One flipped byte in the password line of "eva".
  std::string bytes = Bytes(File());
  // The text is decrypted only to find the place: encryption keeps each byte at its position, so
  // an offset in the plain text is valid in the file too. find gives the opening bracket, and 2
  // further is the v of the section name.
  const std::size_t at = CryptSettingsText(bytes, GetSettingsKey()).find("[eva]") + 2;
  // Changes one bit and leaves the length alone, so the damage shows only in the content.
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  std::ofstream(File(), std::ios::binary | std::ios::trunc) << bytes;

  const std::string warning =
      "orvena-cli: Nastavenia sú poškodené, kontá sú zo zálohy spred posledného uloženia.\n";
  // Listing still succeeds, with the warning on standard error and a clean table on standard
  // output. eva does not appear because the backup dates from before she was added.
  const auto list = Cli({"list"});
  EXPECT_EQ(list.ExitCode, 0);
  EXPECT_EQ(list.Err, warning);
  EXPECT_EQ(list.Out,
            "login\tusage\tinvoices\tfast\tsn\tid\twebpid\tno_webpid\thas_password\n"
            "jan\t1\t0\t0\t\t\t\t0\t0\n");

  // One command of each changing kind. All would be valid on the backup's accounts, since ivo is
  // free and jan is there, so the damage alone is the reason for refusing.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", "ivo"}, {"set", "jan", "--fast"}, {"delete", "jan"}}) {
    const auto refused = Cli(args);
    EXPECT_EQ(refused.ExitCode, 1) << args[0];
    EXPECT_EQ(refused.Err,
              warning + "orvena-cli: nič sa nezapísalo; --replace-damaged súbor nahradí\n");
    // Compared with the damaged bytes: what is left of the file must stay until the user agrees to
    // lose it.
    EXPECT_EQ(Bytes(File()), bytes) << args[0];
  }
  // The addition is made to the accounts from the backup, so jan stays beside ivo and eva is gone.
  // The new file is whole, hence no warning in the next listing.
  ASSERT_EQ(Cli({"add", "ivo", "--replace-damaged"}).ExitCode, 0);
  const auto after = Cli({"list"});
  EXPECT_EQ(after.Err, "");
  EXPECT_EQ(after.Out,
            "login\tusage\tinvoices\tfast\tsn\tid\twebpid\tno_webpid\thas_password\n"
            "ivo\t1\t0\t0\t\t\t\t0\t0\n"
            "jan\t1\t0\t0\t\t\t\t0\t0\n");
}

TEST_F(AccountsCliTest, APipeInPlaceOfTheFileFailsAtOnce) {
  fs::create_directories(Folder());
  // An ordinary open of a pipe for reading blocks until a writer comes, and here none does. A
  // program that did not check the file type first would hang until the 10-second limit.
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  const auto list = RunProcess(ORVENA_CLI_EXE, {"--settings-dir", Folder(), "accounts", "list"}, "",
                               {}, std::chrono::seconds(10));
  EXPECT_EQ(list.ExitCode, 1) << "-1: waited on the pipe";
  EXPECT_EQ(list.Err,
            "orvena-cli: Nastavenia sa nedajú prečítať: " + File() + " is not a regular file\n");
  // download reads the same file but ends with 2 where accounts list ends with 1.
  const auto download = RunProcess(ORVENA_CLI_EXE, {"--settings-dir", Folder(), "download"}, "", {},
                                   std::chrono::seconds(10));
  EXPECT_EQ(download.ExitCode, 2) << "-1: waited on the pipe";
  EXPECT_NE(download.Err.find("is not a regular file"), std::string::npos) << download.Err;
}

// orvena-cli run as a user whom file permissions bind: the tests' own user, or when that is
// the superuser, "nobody" through setpriv.
class AccountsCliAsUserTest : public AccountsCliTest {
 protected:
  // An ordinary user needs no preparation. Root needs setpriv and a program that the other user
  // can execute; the trial run of --version finds that out, since a build folder closed to others
  // would fail these tests for a reason unrelated to settings. A skip here also keeps the test
  // body from running.
  void SetUp() override {
    if (::geteuid() != 0) return;
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to run as another user";
    if (RunAsUser({"--version"}).ExitCode != 0)
      GTEST_SKIP() << "the user cannot run " << ORVENA_CLI_EXE;
  }
  // As root, the program's path becomes an argument of setpriv and args follow it. --clear-groups
  // drops the extra groups, which could otherwise still open a folder to the new user.
  test::TProcessResult RunAsUser(std::vector<std::string> args) const {
    if (::geteuid() != 0) return RunProcess(ORVENA_CLI_EXE, args);
    args.insert(args.begin(),
                {"--reuid=" + std::to_string(test::kChildUid),
                 "--regid=" + std::to_string(test::kChildGid), "--clear-groups", ORVENA_CLI_EXE});
    return RunProcess("/usr/bin/setpriv", args);
  }
  // Counterpart of Cli for the command under test; preparation and the final look at the result
  // stay with Cli.
  test::TProcessResult CliAsUser(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--settings-dir", Folder(), "accounts"});
    return RunAsUser(args);
  }
  // The settings folder with `mode`, handed to that user.
  void Lock(fs::perms mode) {
    // The owner bits in mode apply to the owner, so the files change hands before the mode is set.
    test::GiveToChildUser(dir_.Path());
    fs::permissions(Folder(), mode);
  }
};

TEST_F(AccountsCliAsUserTest, AFolderThatCannotBeReadIsAnError) {
  ASSERT_EQ(Cli({"add", "jan"}).ExitCode, 0);
  // Without any permission bits the user cannot even see whether a settings file exists, so the
  // answer has to be an error and not an empty list.
  Lock(fs::perms::none);
  const auto list = CliAsUser({"list"});
  // Restored before the checks, so the temporary folder can be cleaned up whatever they find.
  fs::permissions(Folder(), fs::perms::owner_all);
  EXPECT_EQ(list.ExitCode, 1);
  EXPECT_EQ(list.Out, "");
  EXPECT_NE(list.Err.find(std::strerror(EACCES)), std::string::npos) << list.Err;
}

TEST_F(AccountsCliAsUserTest, AReadOnlyFolderIsWrittenInPlaceAndAFailedSaveIsSaid) {
  ASSERT_EQ(Cli({"add", "jan"}).ExitCode, 0);
  // With read and enter but no write permission, files cannot be created or renamed in the folder,
  // while an existing file can still be opened and changed. That leaves writing in place as the
  // only way to save.
  Lock(fs::perms::owner_read | fs::perms::owner_exec);
  const auto set = CliAsUser({"set", "jan", "--fast"});
  EXPECT_EQ(set.ExitCode, 0) << set.Err;
  // The file itself read-only as well: the save fails, with its reason.
  fs::permissions(File(), fs::perms::owner_read);
  const auto failed = CliAsUser({"set", "jan", "--no-fast"});
  fs::permissions(Folder(), fs::perms::owner_all);
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_EQ(failed.Err, "orvena-cli: Kontá sa nepodarilo uložiť: cannot write " + File() + ": " +
                            std::strerror(EACCES) + "\n");
  // true comes from the first set, so this proves both that the write in place took effect and
  // that the failed one changed nothing.
  EXPECT_EQ(List()[0]["fast"], true);
}

TEST_F(AccountsCliTest, DownloadUsesTheStoredAccount) {
  test::TPortal portal(test::ScenarioPath("demo"));
  ASSERT_EQ(Cli({"add", "demo", "--password"}, "", {{"ORVENA_PASSWORD", "demo"}}).ExitCode, 0);
  // Sorts before demo and has no password, so a download that took the first account instead of
  // the named one would be noticed.
  ASSERT_EQ(Cli({"add", "aaa-other"}).ExitCode, 0);

  std::vector<std::string> args = portal.ClientArgs();
  args.insert(args.end(),
              {"--settings-dir", Folder(), "download", "--account", "DEMO", "--format", "json"});
  // The variable is removed for this run, so the password has to come from the stored account.
  // DEMO also shows that --account ignores case.
  const auto result = RunProcess(ORVENA_CLI_EXE, args, "", {{"ORVENA_PASSWORD", std::nullopt}},
                                 std::chrono::seconds(60));
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  // With false as the third argument parse gives a discarded value instead of throwing, so a
  // failure can print the output.
  const auto json = nlohmann::json::parse(result.Out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << result.Out;
  EXPECT_FALSE(json["usage"].is_null());
  EXPECT_TRUE(json["invoices"].is_null());  // a new account downloads the usage statement only

  // Drops the last four arguments, --account DEMO --format json, and keeps the folder and the
  // command for a login that is not stored.
  args.resize(args.size() - 4);
  args.insert(args.end(), {"--account", "nikto"});
  EXPECT_EQ(RunProcess(ORVENA_CLI_EXE, args).ExitCode, 2);
}

}  // namespace
}  // namespace orvena
