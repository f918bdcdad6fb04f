// orvena-cli's command line: help forms, "=" forms, global options after the command,
// refusals with one format, start checks; and the bash completion that knows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/portal_process.h"
#include "tests/support/process.h"

namespace orvena::test {
namespace {

namespace fs = std::filesystem;

// "{DIR}" in an argument stands for a settings folder of the test's own.
std::vector<std::string> WithFolder(std::vector<std::string> args, const std::string& folder) {
  // Replaces the first marker in each argument, wherever it stands, so --settings-dir={DIR} works
  // as well as a bare {DIR}. The 5 is the marker's length.
  for (auto& arg : args)
    if (const auto at = arg.find("{DIR}"); at != std::string::npos) arg.replace(at, 5, folder);
  return args;
}

// Without a line break find gives npos and substr returns the whole text, so unfinished lines and
// empty output need no special case.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// One command line and its outcome. First may contain {DIR} as well, since some messages repeat a
// path from the arguments.
struct TLineCase {
  std::vector<std::string> Args;
  int Exit;
  bool OnStdout;  // where the first line is: standard output, else standard error
  std::string First;
};

// Compares the exit status and one line of each run, so the body of a help text can change without
// touching the table.
TEST(CliCommandLineTest, ExitStatusAndFirstLine) {
  const std::string usage = "Použitie: orvena-cli [GLOBÁLNE VOĽBY] PRÍKAZ [ARGUMENTY]";
  const std::string download =
      "Použitie: orvena-cli download [--account LOGIN] [--format tsv|json]";
  const std::string add = "Použitie: orvena-cli accounts add LOGIN [FLAGS]";
  const std::string header =
      "login\tusage\tinvoices\tfast\tsn\tid\twebpid\tno_webpid\thas_password";
  // Some cases fix an order of checks. --help wins over other options of the command, as in
  // download -h --format json. --bogus before accounts list is answered with the help of accounts
  // list, so the command is worked out before the unknown option is reported. --portal-port=0 is
  // one below the allowed range. The accounts listings run on an empty folder, which is why [] or
  // the header is expected.
  const std::vector<TLineCase> cases = {
      // Help in every form, on standard output.
      {{"--help"}, 0, true, usage},
      {{"-h"}, 0, true, usage},
      {{"help"}, 0, true, usage},
      {{"download", "--help"}, 0, true, download},
      {{"help", "download"}, 0, true, download},
      {{"--settings-dir", "{DIR}", "download", "-h", "--format", "json"}, 0, true, download},
      {{"accounts", "add", "--help"}, 0, true, add},
      {{"help", "accounts", "add"}, 0, true, add},
      {{"accounts", "--help"}, 0, true, "Použitie: orvena-cli accounts list [--format tsv|json]"},
      {{"parse", "--help"},
       0,
       true,
       "Použitie: orvena-cli parse usage|fast|invoices|contracts FILE [--format tsv|json]"},
      {{"request", "--help"},
       0,
       true,
       "Použitie: orvena-cli request [--referer URL] [--post BODY] [--raw] URL [URL ...]"},
      {{"check-update", "--help"},
       0,
       true,
       "Použitie: orvena-cli check-update [--format tsv|json]"},
      {{"--version"}, 0, true, "orvena-cli 1.6.1"},
      // "--opt=value", global options before and after the command, -o anywhere.
      {{"--settings-dir={DIR}", "accounts", "list", "--format=json"}, 0, true, "[]"},
      {{"accounts", "list", "--settings-dir", "{DIR}"}, 0, true, header},
      {{"accounts", "--settings-dir={DIR}", "list", "-o", "--format", "tsv"}, 0, true, header},
      {{"-o", "--settings-dir", "{DIR}", "accounts", "list"}, 0, true, header},
      // Refusals: one line on standard error, with the help to look at.
      {{}, 2, false, "orvena-cli: chýba príkaz (pomoc: orvena-cli --help)"},
      {{"frob"}, 2, false, "orvena-cli: neznámy príkaz \"frob\" (pomoc: orvena-cli --help)"},
      {{"help", "frob"},
       2,
       false,
       "orvena-cli: neznámy príkaz \"frob\" (pomoc: orvena-cli --help)"},
      {{"accounts"}, 2, false, "orvena-cli: chýba príkaz (pomoc: orvena-cli accounts --help)"},
      {{"accounts", "frob"},
       2,
       false,
       "orvena-cli: neznámy príkaz \"frob\" (pomoc: orvena-cli accounts --help)"},
      {{"--bogus", "accounts", "list"},
       2,
       false,
       "orvena-cli: neznáma voľba --bogus (pomoc: orvena-cli accounts list --help)"},
      {{"download", "--bogus=1"},
       2,
       false,
       "orvena-cli: neznáma voľba --bogus (pomoc: orvena-cli download --help)"},
      {{"accounts", "add", "jan", "--rename", "x"},
       2,
       false,
       "orvena-cli: neznáma voľba --rename (pomoc: orvena-cli accounts add --help)"},
      {{"parse", "usage", "a.html", "b.html"},
       2,
       false,
       "orvena-cli: nadbytočný argument \"b.html\" (pomoc: orvena-cli parse --help)"},
      {{"download", "--account"},
       2,
       false,
       "orvena-cli: --account potrebuje hodnotu (pomoc: orvena-cli download --help)"},
      {{"download", "--portal-host"},
       2,
       false,
       "orvena-cli: --portal-host potrebuje hodnotu (pomoc: orvena-cli download --help)"},
      {{"--portal-port=0", "check-update"},
       2,
       false,
       "orvena-cli: --portal-port potrebuje port od 1 do 65535 (pomoc: orvena-cli check-update "
       "--help)"},
      {{"download", "--format=xml"},
       2,
       false,
       "orvena-cli: --format: čaká sa tsv alebo json, nie \"xml\" (pomoc: orvena-cli download "
       "--help)"},
      {{"parse", "usage"}, 2, false, "orvena-cli: chýba FILE (pomoc: orvena-cli parse --help)"},
      {{"parse", "page", "a.html"},
       2,
       false,
       "orvena-cli: KIND: čaká sa usage, fast, invoices alebo contracts, nie \"page\" (pomoc: "
       "orvena-cli parse --help)"},
      {{"request"}, 2, false, "orvena-cli: chýba URL (pomoc: orvena-cli request --help)"},
      {{"download", "--usage"},
       2,
       false,
       "orvena-cli: --usage sa dá použiť len s --login (pomoc: orvena-cli download --help)"},
      {{"download", "--login", "x"},
       2,
       false,
       "orvena-cli: --login potrebuje aspoň jednu z volieb --usage, --invoices, --fast (pomoc: "
       "orvena-cli download --help)"},
      {{"download", "--account", "a", "--login", "b", "--usage"},
       2,
       false,
       "orvena-cli: --account a --login nemožno použiť spolu (pomoc: orvena-cli download --help)"},
      {{"accounts", "set", "jan", "--password", "--no-password"},
       2,
       false,
       "orvena-cli: --password a --no-password nemožno použiť spolu (pomoc: orvena-cli accounts "
       "set --help)"},
      {{"accounts", "list", "--raw"},
       2,
       false,
       "orvena-cli: neznáma voľba --raw (pomoc: orvena-cli accounts list --help)"},
      // Start checks of the commands that make requests.
      {{"--resolve", "moje.orvena.test:443:localhost", "download", "--login", "x", "--usage"},
       2,
       false,
       "orvena-cli: --resolve moje.orvena.test:443:localhost: \"localhost\" nie je IP adresa"},
      {{"check-update", "--ca-file", "{DIR}/missing.pem"},
       2,
       false,
       "orvena-cli: --ca-file {DIR}/missing.pem: súbor s certifikátmi neexistuje"},
      {{"request", "--ca-file={DIR}", "https://moje.orvena.test/"},
       2,
       false,
       "orvena-cli: --ca-file {DIR}: nie je súbor s certifikátmi"},
  };
  for (const auto& c : cases) {
    // Made anew in each round, so no case finds settings left by another.
    TTempDir folder;
    const auto args = WithFolder(c.Args, folder.Path());
    // Holds the command line with the real folder in it, so that a failure can be repeated by
    // hand.
    std::string trace = "orvena-cli";
    for (const auto& arg : args) trace += " " + arg;
    SCOPED_TRACE(trace);
    const TProcessResult r =
        RunProcess(ORVENA_CLI_EXE, args, "", {{"LC_ALL", "C.UTF-8"}}, std::chrono::seconds(30));
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    // The expected line gets the same replacement as the arguments. WithFolder takes a list, hence
    // the list of one.
    const std::string expected = WithFolder({c.First}, folder.Path()).front();
    if (c.OnStdout) {
      EXPECT_EQ(FirstLine(r.Out), expected);
    } else {
      EXPECT_EQ(FirstLine(r.Err), expected);
      // A refusal must print nothing here, or a script reading standard output would take the
      // message for data.
      EXPECT_EQ(r.Out, "");
    }
  }
}

// "-o": the command says which file it writes before its first request. Beside a program the
// user owns (here a copy) the file lies in its "logs/"; the fallback to the state folder of an
// installed program is in net_settings_test.
TEST(CliCommandLineTest, TrafficLogIsAnnouncedAndWritten) {
  TPortal portal(ScenarioPath("demo"));
  TTempDir root;
  const fs::path bin = fs::path(root.Path()) / "bin";
  fs::create_directories(bin);
  // The log goes beside the program that runs, so a copy keeps it in the temporary folder and out
  // of the build folder.
  fs::copy_file(ORVENA_CLI_EXE, bin / "orvena-cli");
  std::vector<std::string> args = portal.ClientArgs();
  args.insert(args.end(), {"--settings-dir", root.Path(), "download", "--login", "demo", "--usage",
                           "-o", "--format", "json"});
  // --login names an account that is not stored, so its password is supplied through the
  // environment.
  const auto r = RunProcess((bin / "orvena-cli").string(), args, "", {{"ORVENA_PASSWORD", "demo"}},
                            std::chrono::seconds(60));
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // The log's name is made of the portal's host and its HTTPS port, joined by an underscore.
  const fs::path log =
      bin / "logs" / (portal.Host() + "_" + std::to_string(portal.HttpsPort()) + ".log");
  EXPECT_EQ(FirstLine(r.Err), "orvena-cli: záznam komunikácie (-o): " + log.string());
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // This check gives the next one its meaning: a log without the login request would hold no
  // password either.
  EXPECT_NE(text.find("POST /authentication/login"), std::string::npos);
  EXPECT_EQ(text.find("password=demo"), std::string::npos);
}

// The completion script, sourced into bash and asked as bash asks it at a Tab press.
TEST(CliCompletionTest, CommandsOptionsAndAccountNames) {
  TTempDir folder;
  // A plain name, one that starts with a letter outside ASCII, and one with a blank, which a
  // completion that splits its words at blanks would offer as two.
  for (const char* login : {"demo", "Šimon", "dvaja ľudia"}) {
    const auto r =
        RunProcess(ORVENA_CLI_EXE, {"--settings-dir", folder.Path(), "accounts", "add", login}, "",
                   {}, std::chrono::seconds(30));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }
  // A file for the last case, where the completion has to offer file names.
  std::ofstream(folder.Path() + "/page.html") << "x";
  const std::string script = std::string(ORVENA_SOURCE_DIR) + "/cli/completion/orvena-cli";
  const std::string exe = ORVENA_CLI_EXE;
  const std::string dir = folder.Path();
  struct TCase {
    std::vector<std::string> Words;  // after the program; the last one is being completed
    std::vector<std::string> Reply;
  };
  // An empty last word stands for Tab after a blank. An empty reply means that nothing may be
  // offered: accounts set takes no second login, and history invoices has no --contract although
  // history fast has it. For the same reason add offers --replace-damaged and --resolve for --re
  // but not --rename, which belongs to set. Cases that complete a login carry --settings-dir,
  // which tells the script whose accounts to offer. Replies are compared in order.
  const std::vector<TCase> cases = {
      {{""}, {"download", "parse", "request", "accounts", "check-update", "history", "help"}},
      {{"d"}, {"download"}},
      {{"--settings-dir", dir, "acc"}, {"accounts"}},
      {{"accounts", ""}, {"list", "add", "set", "delete"}},
      {{"help", "accounts", "s"}, {"set"}},
      {{"download", "--acc"}, {"--account"}},
      {{"download", "--form"}, {"--format"}},
      {{"download", "--format", ""}, {"tsv", "json"}},
      {{"check-update", "--portal-"}, {"--portal-host", "--portal-port", "--portal-domain"}},
      {{"accounts", "set", "jan", "--no-w"}, {"--no-webpid"}},
      {{"accounts", "set", "jan", "--ren"}, {"--rename"}},
      {{"accounts", "add", "jan", "--re"}, {"--replace-damaged", "--resolve"}},
      {{"accounts", "delete", "jan", "--rep"}, {"--replace-damaged"}},
      {{"download", "--max-"}, {"--max-page-size", "--max-feed-size"}},
      {{"--settings-dir", dir, "download", "--account", ""}, {"demo", "dvaja ľudia", "Šimon"}},
      {{"--settings-dir", dir, "accounts", "delete", "d"}, {"demo", "dvaja ľudia"}},
      {{"accounts", "--settings-dir", dir, "set", "Š"}, {"Šimon"}},
      {{"--settings-dir", dir, "accounts", "set", "demo", ""}, {}},
      {{"parse", ""}, {"usage", "fast", "invoices", "contracts"}},
      {{"history", ""}, {"usage", "fast", "invoices", "forget"}},
      {{"history", "invoices", "--co"}, {}},
      {{"history", "fast", "--co"}, {"--contract"}},
      {{"history", "usage", "--format", ""}, {"tsv", "json", "csv"}},
      {{"--settings-dir", dir, "history", "forget", "Š"}, {"Šimon"}},
      {{"parse", "usage", dir + "/pa"}, {dir + "/page.html"}},
  };
  for (const auto& c : cases) {
    // Single quotes keep blanks and empty words intact for bash. This holds as long as no word
    // contains a single quote itself.
    std::string words = "'" + exe + "'";
    for (const auto& w : c.Words) words += " '" + w + "'";
    SCOPED_TRACE(words);
    // Sets the variables that bash fills in at a Tab press, then calls the completion function
    // directly. COMP_CWORD counts from the program at 0, so it equals the number of words after
    // it: for accounts and an empty word it is 2. printf puts each reply on its own line, so a
    // login with a blank stays in one piece.
    const std::string program = "source '" + script + "'; COMP_WORDS=(" + words +
                                "); COMP_CWORD=" + std::to_string(c.Words.size()) +
                                "; _orvena_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const auto r =
        RunProcess("bash", {"-c", program}, "", {{"LC_ALL", "C.UTF-8"}}, std::chrono::seconds(30));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> reply;
    // For an empty COMPREPLY printf still prints one line break, so empty lines are skipped;
    // otherwise "nothing offered" would come out as one empty reply.
    for (std::size_t at = 0, end; (end = r.Out.find('\n', at)) != std::string::npos; at = end + 1)
      if (end > at) reply.push_back(r.Out.substr(at, end - at));
    EXPECT_EQ(reply, c.Reply) << r.Err;
  }
}

}  // namespace
}  // namespace orvena::test
