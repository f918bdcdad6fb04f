// orvena-cli download against orvena-portal: sign-in, SMS code, code checks, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "download_support.h"

namespace orvena::test {
namespace {

// Log entries that several cases share, each a text, a progress value and a kind. They are
// compared whole and in order, so changing the wording, the number or the kind in the client fails
// every case that lists the entry.
const TEntry kLoginStart{"Prebieha prihlasovanie ...", 5, "info"};
const TEntry kLoginOk{"Prihlásenie prebehlo úspešne", 10, "success"};
// The first contract's usage step runs from 35 to 40. Further contracts repeat both texts at 45,
// which is why PasswordFromThePrompt, on the demo account with two contracts, spells those entries
// out instead of using these constants.
const TEntry kUsageStart{"Sťahovanie výpisu (Minúty/SMS) ...", 35, "info"};
const TEntry kUsageOk{"Výpis (Minúty/SMS) úspešne stiahnutý", 40, "success"};
// Sign-out takes 90 to 100 and is expected only once sign-in has succeeded. A refused sign-in ends
// with its own error at 100 and has neither of these two entries.
const TEntry kLogoutStart{"Odhlasovanie zo servera ...", 90, "info"};
const TEntry kLoggedOut{"Úspešne odhlasený", 100, "success"};
const TEntry kPukStart{"Overovanie ID kódu ...", 25, "info"};
const TEntry kPukOk{"ID kód úspešne overený", 30, "success"};

// One run of the client and everything expected of it. Cases() fills it by position, so reordering
// the fields means reordering every case.
struct TSignInCase {
  const char* Name;
  const char* Scenario;
  std::vector<std::string> Args;
  // With nullopt the password has to come from Stdin: PasswordFromThePrompt passes "demo\n" there
  // and signs in.
  std::optional<std::string> Password;
  // Answers to the prompts, one per line. An empty string means that input ends at once, which is
  // how SmsCodeCancelledIsPostedEmpty declines the SMS code.
  std::string Stdin;
  int Exit;
  // The complete log in order, so an extra entry fails the case just as a missing one does.
  std::vector<TEntry> Log;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failure would show the bytes of the struct.
void PrintTo(const TSignInCase& c, std::ostream* os) {
  *os << c.Name;
}

std::vector<TSignInCase> Cases() {
  const TEntry smsStart{"Prebieha overenie prihlásenia pomocou SMS kódu ...", 7, "info"};
  const TEntry webpidStart{"Overovanie webPID kódu ...", 15, "info"};
  // The exit status follows the outcome, not the presence of an error entry. A refused webPID logs
  // an error at 20, but the ID check then passes and the run exits with 0. A refused ID exits with
  // 1 and still signs out, because the session was already open.
  return {
      {"SmsCode",
       "sms",
       {"--login", "sms", "--usage"},
       "sms",
       "123456\n",
       0,
       {kLoginStart,
        smsStart,
        {"Overenie SMS kódu prebehlo úspešne", 10, "success"},
        kLoginOk,
        kUsageStart,
        kUsageOk,
        kLogoutStart,
        kLoggedOut}},
      {"SmsCodeWrong",
       "sms",
       {"--login", "sms", "--usage"},
       "sms",
       "000000\n",
       1,
       {kLoginStart, smsStart, {"Nepodarilo sa prihlásiť (Nesprávny SMS kód)!", 100, "error"}}},
      {"SmsCodeCancelledIsPostedEmpty",
       "sms",
       {"--login", "smsplain", "--usage"},
       "smsplain",
       "",
       1,
       {kLoginStart, smsStart, {"Nepodarilo sa prihlásiť!", 100, "error"}}},
      {"WebpidAccepted",
       "webpid",
       {"--login", "webpid", "--usage", "--webpid", "12345"},
       "webpid",
       "",
       0,
       {kLoginStart,
        kLoginOk,
        webpidStart,
        {"WebPID kód úspešne overený", 20, "success"},
        kUsageStart,
        kUsageOk,
        kLogoutStart,
        kLoggedOut}},
      {"NoWebpidGoesToTheIdCheck",
       "webpid",
       {"--login", "webpid", "--usage", "--no-webpid", "--id", "1234"},
       "webpid",
       "",
       0,
       {kLoginStart, kLoginOk, kPukStart, kPukOk, kUsageStart, kUsageOk, kLogoutStart, kLoggedOut}},
      {"WebpidRejectedFallsBackToId",
       "webpid-fallback",
       {"--login", "fallback", "--usage", "--webpid", "99999"},
       "fallback",
       "1234\n",
       0,  // the ID check passed: every statement came
       {kLoginStart,
        kLoginOk,
        webpidStart,
        {"Nepodarilo sa overiť webPID kód (Nesprávny webPID kód)!", 20, "error"},
        kPukStart,
        kPukOk,
        kUsageStart,
        kUsageOk,
        kLogoutStart,
        kLoggedOut}},
      {"IdRejected",
       "id-rejected",
       {"--login", "idrej", "--usage", "--id", "0000"},
       "idrej",
       "",
       1,
       {kLoginStart,
        kLoginOk,
        kPukStart,
        {"Nepodarilo sa overiť ID kód (Nesprávny ID kód)!", 100, "error"},
        kLogoutStart,
        kLoggedOut}},
      {"IdFieldStillShown",
       "id-rejected",
       {"--login", "idplain", "--usage", "--id", "0000"},
       "idplain",
       "",
       1,
       {kLoginStart,
        kLoginOk,
        kPukStart,
        {"Nepodarilo sa overiť ID kód!", 100, "error"},
        kLogoutStart,
        kLoggedOut}},
      {"WrongPassword",
       "demo",
       {"--login", "demo", "--usage"},
       "wrong",
       "",
       1,
       {kLoginStart,
        {"Nepodarilo sa prihlásiť (Nesprávne prihlasovacie meno alebo heslo)!", 100, "error"}}},
      {"PasswordFromThePrompt",
       "demo",
       {"--login", "demo", "--usage"},
       std::nullopt,
       "demo\n",
       0,
       {kLoginStart,
        kLoginOk,
        kUsageStart,
        kUsageOk,
        {"Sťahovanie výpisu (Minúty/SMS) ...", 45, "info"},
        {"Výpis (Minúty/SMS) úspešne stiahnutý", 45, "success"},
        kLogoutStart,
        kLoggedOut}},
  };
}

class DownloadSignInTest : public ::testing::TestWithParam<TSignInCase> {};

// Each case gets its own portal, so sign-ins and codes of one case cannot affect another.
TEST_P(DownloadSignInTest, LogAndExitStatus) {
  const auto& c = GetParam();
  TPortal portal(ScenarioPath(c.Scenario));
  const TDownloadRun run = Download(portal.ClientArgs(), c.Args, c.Password, c.Stdin);
  EXPECT_EQ(run.Exit, c.Exit) << run.Err;
  // Failed sessions must write a JSON document too. The check is an ASSERT because the log is read
  // from that object next.
  ASSERT_TRUE(run.Out.is_object()) << run.Stdout << run.Err;
  EXPECT_EQ(Entries(run.Out), c.Log);
  // Each entry went to standard error as it was written, after its timestamp.
  for (const auto& [text, progress, kind] : c.Log)
    EXPECT_NE(run.Err.find(" - " + text + "\n"), std::string::npos) << text;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// a new case's Name must keep to that.
INSTANTIATE_TEST_SUITE_P(Portal, DownloadSignInTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DownloadFailureTest, ConnectionFailureEndsTheSessionWithTheConnectionError) {
  const int port = ClosedLoopbackPort();
  const std::vector<std::string> global = {
      "--portal-host", "moje.orvena.test",
      "--portal-port", std::to_string(port),
      "--resolve",     "moje.orvena.test:" + std::to_string(port) + ":127.0.0.1"};
  const TDownloadRun run = Download(global, {"--login", "demo", "--usage"}, "demo");
  EXPECT_EQ(run.Exit, 1) << run.Err;
  const auto log = Entries(run.Out);
  ASSERT_EQ(log.size(), 2u) << run.Stdout;
  EXPECT_EQ(log[0], kLoginStart);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The details
  // of the error are left out of the comparison, and only the fixed parts of the message are
  // checked.
  EXPECT_EQ(std::get<0>(log[1]).rfind("Chyba v spojení so serverom (Error: ", 0), 0u);
  EXPECT_NE(std::get<0>(log[1]).find(" | ErrorCode: "), std::string::npos);
  EXPECT_EQ(std::get<1>(log[1]), 100);
  EXPECT_EQ(std::get<2>(log[1]), "error");
  EXPECT_TRUE(run.Out["usage"].is_null());
}

// The codes, like the password, need not be arguments that every user sees in `ps`.
TEST(DownloadCodesTest, CodesFromTheEnvironment) {
  TPortal portal(ScenarioPath("webpid"));
  // Passed is the entry that proves the code was accepted. The first case answers the webPID step;
  // the second skips it with --no-webpid and so reaches the ID check.
  const struct {
    std::vector<std::string> Args;
    std::pair<std::string, std::string> Env;
    TEntry Passed;
  } cases[] = {
      {{"--login", "webpid", "--usage"},
       {"ORVENA_WEBPID", "12345"},
       {"WebPID kód úspešne overený", 20, "success"}},
      {{"--login", "webpid", "--usage", "--no-webpid"}, {"ORVENA_ID", "1234"}, kPukOk},
  };
  for (const auto& c : cases) {
    // Standard input is empty, so a code that was not taken from the environment could not be
    // supplied by a prompt either.
    const TDownloadRun run =
        Download(portal.ClientArgs(), c.Args, "webpid", "", true, "C.UTF-8", {c.Env});
    EXPECT_EQ(run.Exit, 0) << c.Env.first << run.Err;
    const auto log = Entries(run.Out);
    EXPECT_NE(std::find(log.begin(), log.end(), c.Passed), log.end()) << c.Env.first;
    EXPECT_EQ(run.Err.find("Zadajte"), std::string::npos) << run.Err;  // nothing was asked
  }
}

// A start check stops the session before any request: message, exit status 2.
TEST(DownloadStartTest, StartChecksAndBadArgumentsExitWithTwo) {
  // All cases share this portal, so the single look at its request log after the loop covers every
  // one of them.
  TPortal portal(ScenarioPath("demo"));
  struct TCase {
    std::vector<std::string> Args;
    std::optional<std::string> Password;
    std::string Stdin;
    std::string Message;
  };
  // The first two cases leave a prompt unanswered, one by end of input and one by an empty line.
  // The others are refused for their arguments: no statement chosen, a statement without --login,
  // an unknown format, an unknown account.
  const std::vector<TCase> cases = {
      {{"--login", "demo", "--usage"}, std::nullopt, "", "Nezadali ste prihlasovacie heslo!"},
      {{"--login", "demo", "--fast"},
       "demo",
       "\n",
       "Nezadali ste výrobné číslo dátoveho zariadenia(SN)!"},
      {{"--login", "demo"}, "demo", "", "--login potrebuje aspoň jednu z volieb"},
      {{"--usage"}, "demo", "", "sa dá použiť len s --login"},
      {{"--login", "demo", "--usage", "--format", "xml"}, "demo", "", "--format"},
      {{"--account", "nobody"}, "demo", "", "nobody"},
  };
  for (const auto& c : cases) {
    const TDownloadRun run = Download(portal.ClientArgs(), c.Args, c.Password, c.Stdin, false);
    // Status 2 keeps a session that never started apart from one that failed, which exits with 1.
    EXPECT_EQ(run.Exit, 2) << c.Message;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_TRUE(run.Stdout.empty());
  }
  EXPECT_EQ(portal.RequestLog().find("/authentication/login"), std::string::npos);
}

}  // namespace
}  // namespace orvena::test
