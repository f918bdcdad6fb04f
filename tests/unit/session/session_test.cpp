// The download session against a recording front end and hand-answered workers.
#include "session/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "net/cookie_manager.h"
#include "session_fakes.h"

namespace orvena {
namespace {

using test::TFakeHost;
using test::TFakeNet;
using test::TFakeWorker;
using test::TLogEntry;

const std::string kOrigin = "https://portal.test:8443";

// Portal paths as the session must send them.
const std::string kRoot = "/portal/dt";
const std::string kLoginPath = "/authentication/login";
const std::string kSmsPath = "/authentication/validateSMSCode";
const std::string kLogoutPath = "/authentication/logout";
const std::string kUsagePath =
    "/portal/dt?htmlsk.setSelected=htmlsk%2Fpersonal&htmlsk/personal.setSelected=htmlsk%2Fpersonal"
    "%2FmyOrvena&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage&htmlsk/"
    "personal/myOrvena/usage.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage%2Fnul&last=false";
const std::string kPukPath =
    "/portal/dt?action=process&provider=PortletWindowProcessChannel&windowProvider."
    "targetPortletChannel=htmlsk/personal/myOrvena/usage/nul/CurrentUsage&containerName=htmlsk/"
    "personal/myOrvena/usage/nul&windowProvider.currentChannelMode=VIEW&window.portletAction="
    "ACTION&sk.selfcare.portal.core.ProcessAction=validateID";
const std::string kWebpidPath =
    "/portal/dt?action=process&provider=PortletWindowProcessChannel&windowProvider."
    "targetPortletChannel=htmlsk/personal/myOrvena/nul/Status&containerName=htmlsk/personal/"
    "myOrvena/nul&windowProvider.currentChannelMode=VIEW&window.portletAction=ACTION&sk.selfcare."
    "portal.core.ProcessAction=validateWebPID";
const std::string kContractPath =
    "/portal/dt?action=process&provider=PortletWindowProcessChannel&windowProvider."
    "targetPortletChannel=htmlsk/personal/myOrvena/usage/nul/CurrentUsage&containerName=htmlsk/"
    "personal/myOrvena/usage/nul&windowProvider.currentChannelMode=VIEW&window.portletAction="
    "RENDER&sk.selfcare.portal.core.RenderAction=show";
const std::string kRychlyPath =
    "/portal/dt?last=false&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2F"
    "usage&htmlsk/personal/myOrvena/usage.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage%2F"
    "datadevice";
const std::string kFakturyPath =
    "/portal/dt?last=false&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2F"
    "ebill&htmlsk/personal/myOrvena/ebill.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Febill%2F"
    "invoices";

// Pages: just the markers the session judges by.
const std::string kSignedIn = std::string("<div><label>Prihlásený</label></div>"_w);
const std::string kWebpidField = std::string("<label>webPID</label>"_w);
const std::string kIdField = std::string("<label>ID\u00A0\u00A0\u00A0</label>"_w);
const std::string kIdFieldPlainBlanks = "<label>ID   </label>";
const std::string kWrongLogin = std::string("Nesprávne prihlasovacie meno, alebo heslo."_w);
const std::string kSmsField = "<input id=\"nssmscode1\" name=\"smsCode\">";
const std::string kWebpidRejected = std::string("Vložili ste nesprávny webPID."_w);
const std::string kPukRejected = std::string("Vložili ste nesprávny ID kód!"_w);
const std::string kOther = "<html>Service unavailable</html>";

// A usage page: the phone number, or a contract selector when `selected` is given.
std::string UsagePage(const std::string& selected = {}, const std::vector<std::string>& others = {},
                      bool customer = true) {
  std::string page = std::string("<form><table><tr><td>Stav spotreby pre telefónne číslo</td>"_w);
  page += selected.empty() ? "<td>0900111222</td>" : "<td>-</td>";
  page += "</tr><tr><td>Stav spotreby ku</td><td>15.12.2026</td></tr></table>";
  if (!selected.empty()) {
    page += "<select name=\"contractID\">";
    page += "<option value=\"DN-CONTRACT-" + selected + "\" selected=\"selected\">" + selected +
            "</option>";
    for (const auto& other : others)
      page += "<option value=\"DN-CONTRACT-" + other + "\">" + other + "</option>";
    page += "</select>";
    if (customer) page += "<input type=\"hidden\" value=\"DN-CUSTOMER-77\">";
  }
  page += std::string(
      "<table><tbody><tr><th>Položka</th><th>Zostatok</th></tr>"
      "<tr><td>Voľné minúty</td><td>"_w);
  page += selected.empty() ? "100" : selected;
  page += "</td></tr></tbody></table></form>";
  return page;
}

const std::string kRootPage = "<script>var system_rootnode='R&1';</script>";
const std::string kInvoicesPage =
    "<script>var data_invoices = [[1,2,'x','1234567890',25.5,0,20100115,3,20100129,'EUR']];"
    "</script>";
const std::string kRychlyPage = std::string(
    "<table><tr><td>Stav spotreby ku</td><td>14.12.2026</td></tr>"
    "<tr><td><div>Voľné MB</div></td><td><span>512.5</span></td></tr>"
    "<tr><td><div>MB nad voľné</div></td><td><span>0</span></td></tr></table>"_w);
const std::string kRychlyRejected = std::string("Zadané číslo nie je korektné"_w);

TLogEntry E(std::string_view text, int progress, TLogKind kind) {
  return {std::string(text), progress, kind};
}

// Log entries of the steps and done-handlers.
const TLogEntry kLoginStart = E("Prebieha prihlasovanie ..."_w, 5, lkInfo);
const TLogEntry kLoginOk = E("Prihlásenie prebehlo úspešne"_w, 10, lkSuccess);
const TLogEntry kSmsStart = E("Prebieha overenie prihlásenia pomocou SMS kódu ..."_w, 7, lkInfo);
const TLogEntry kSmsOk = E("Overenie SMS kódu prebehlo úspešne"_w, 10, lkSuccess);
const TLogEntry kWebpidStart = E("Overovanie webPID kódu ..."_w, 15, lkInfo);
const TLogEntry kPukStart = E("Overovanie ID kódu ..."_w, 25, lkInfo);
const TLogEntry kSpotrebaStart = E("Sťahovanie výpisu (Minúty/SMS) ..."_w, 35, lkInfo);
const TLogEntry kSpotreba2Start = E("Sťahovanie výpisu (Minúty/SMS) ..."_w, 45, lkInfo);
const TLogEntry kFakturyStart = E("Sťahovanie výpisu (Posledné faktúry) ..."_w, 50, lkInfo);
const TLogEntry kRychlyStart =
    E("Sťahovanie výpisu (Prenesené dáta - Rýchly internet) ..."_w, 70, lkInfo);
const TLogEntry kLogoutStart = E("Odhlasovanie zo servera ..."_w, 90, lkInfo);
const TLogEntry kLoggedOut = E("Úspešne odhlasený"_w, 100, lkSuccess);
const TLogEntry kCancelledEntry = E("Prerušené používateľom"_w, 100, lkError);

struct TRequest {
  THttpMethod Method;
  std::string Path;
  std::string Body;
  std::string Referer;  // path on the origin
};

// One step of a session: the request it makes (with its starting entries), the answer,
// and what the done-handler logs and schedules.
struct TExchange {
  TRequest Request;
  std::vector<TLogEntry> StepEntries;
  std::optional<std::string> Page;  // nullopt: the request fails
  std::vector<TLogEntry> Entries;
  TCommand Next;
};

TKonto Account(bool orvena, bool faktury, bool rychly) {
  TKonto k;
  k.Login = "jan.novak@example.sk";
  k.Pass = "h&s=lo ";
  k.Orvena = orvena;
  k.Faktury = faktury;
  k.Rychly = rychly;
  k.SN = "SN 42";
  k.WebPID = "12345";
  k.ID = "6789";
  return k;
}

const std::string kLoginBody =
    "successURL=%2Fportal%2Fdt&locale=sk&userName=jan.novak%40example.sk&password=h%26s%3Dlo%20"
    "&imageField.x=63&imageField.y=18";

TExchange Login(std::optional<std::string> page, std::vector<TLogEntry> entries, TCommand next) {
  return {{THttpMethod::Post, kLoginPath, kLoginBody, kUsagePath},
          {kLoginStart},
          std::move(page),
          std::move(entries),
          next};
}
TExchange Sms(std::optional<std::string> page, std::vector<TLogEntry> entries, TCommand next) {
  return {{THttpMethod::Post, kSmsPath, "smsCode=", kLoginPath},
          {kSmsStart},
          std::move(page),
          std::move(entries),
          next};
}
TExchange Webpid(std::optional<std::string> page, std::vector<TLogEntry> entries, TCommand next) {
  return {{THttpMethod::Post, kWebpidPath, "pid=12345", kUsagePath},
          {kWebpidStart},
          std::move(page),
          std::move(entries),
          next};
}
TExchange Puk(std::optional<std::string> page, std::vector<TLogEntry> entries, TCommand next) {
  return {{THttpMethod::Post, kPukPath, "id=6789", kUsagePath},
          {kPukStart},
          std::move(page),
          std::move(entries),
          next};
}
TExchange Spotreba(std::optional<std::string> page, std::vector<TLogEntry> entries, TCommand next) {
  return {{THttpMethod::Get, kUsagePath, "", kRoot},
          {kSpotrebaStart},
          std::move(page),
          std::move(entries),
          next};
}
TExchange Spotreba2(std::string contract, std::optional<std::string> page,
                    std::vector<TLogEntry> entries, TCommand next) {
  return {
      {THttpMethod::Post, kContractPath,
       "hierarchyDN=DN-CUSTOMER-77&categoryDN=DN-CUSTOMER-77&contractID=DN-CONTRACT-" + contract,
       kRoot},
      {kSpotreba2Start},
      std::move(page),
      std::move(entries),
      next};
}
TExchange Faktury(std::optional<std::string> page, std::vector<TLogEntry> entries, TCommand next) {
  return {{THttpMethod::Get, kFakturyPath, "", kRoot},
          {kFakturyStart},
          std::move(page),
          std::move(entries),
          next};
}
TExchange FakturyData(std::optional<std::string> page, std::vector<TLogEntry> entries,
                      TCommand next) {
  return {{THttpMethod::Get, "/selfcare/ebill/invoices?root=R&1", "", kRoot},
          {},
          std::move(page),
          std::move(entries),
          next};
}
TExchange Rychly(std::optional<std::string> page, std::vector<TLogEntry> entries) {
  return {{THttpMethod::Post, kRychlyPath, "id=SN%2042&imageField.x=63&imageField.y=18", kRoot},
          {kRychlyStart},
          std::move(page),
          std::move(entries),
          cmLogout};
}
TExchange Logout(std::optional<std::string> page, std::vector<TLogEntry> entries) {
  return {{THttpMethod::Get, kLogoutPath, "", kRoot},
          {kLogoutStart},
          std::move(page),
          std::move(entries),
          cmNone};
}

const TLogEntry kSpotrebaOk = E("Výpis (Minúty/SMS) úspešne stiahnutý"_w, 40, lkSuccess);
const TLogEntry kSpotreba2Ok = E("Výpis (Minúty/SMS) úspešne stiahnutý"_w, 45, lkSuccess);
const TLogEntry kFakturyMissing =
    E("Nepodarilo sa stiahnuť výpis (Posledné faktúry)!"_w, 60, lkWarning);

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : session(host, Config(), net.Factory()) {
    session.SetRandomSource(std::make_unique<test::TFixedRandom>());
    session.SetNumberFormat(TNumberFormat{});
  }

  static TConfig Config() {
    TConfig config;
    config.PortalHost = "portal.test";
    config.PortalPort = 8443;
    return config;
  }

  // The command timer fires (it must have been enabled).
  void Tick() {
    ASSERT_TRUE(host.TimerEnabled);
    session.TimerCommandTimer();
  }

  // Log entries written since the last call.
  std::vector<TLogEntry> NewEntries() {
    std::vector<TLogEntry> entries(host.Log.begin() + static_cast<long>(seen), host.Log.end());
    seen = host.Log.size();
    return entries;
  }

  void ExpectRequest(const TFakeWorker* worker, const TRequest& request) {
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->Method, request.Method);
    EXPECT_EQ(worker->URL, kOrigin + request.Path);
    EXPECT_EQ(worker->PostData, request.Body);
    EXPECT_EQ(worker->Referer, kOrigin + request.Referer);
  }

  // Presses the button and walks the exchanges, checking each step.
  void Run(const std::vector<TExchange>& exchanges) {
    session.bStiahnutClick();
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
      SCOPED_TRACE("exchange " + std::to_string(i));
      const TExchange& x = exchanges[i];
      if (i > 0) Tick();
      EXPECT_EQ(NewEntries(), x.StepEntries);
      ASSERT_EQ(net.InFlight(), 1u);
      ExpectRequest(net.Oldest(), x.Request);
      if (x.Page)
        net.Answer(*x.Page);
      else
        net.Fail("Couldn't connect to server", 7);
      EXPECT_EQ(NewEntries(), x.Entries);
      EXPECT_EQ(session.PendingCommand(), x.Next);
      EXPECT_EQ(net.InFlight(), 0u);
    }
  }

  TFakeHost host;
  TFakeNet net;
  TSession session;
  std::size_t seen = 0;
};

// ---------------------------------------------------------------------------------------
// The transition table: every done-handler outcome, reached along a real path.

struct TTransitionCase {
  const char* Name;
  TKonto Konto;
  std::vector<TExchange> Exchanges;
};

TKonto WithNoWebPID(TKonto k) {
  k.NoWebPID = true;
  return k;
}

std::vector<TTransitionCase> TransitionCases() {
  const TKonto usage = Account(true, false, false);
  const TKonto all = Account(true, true, true);
  const TKonto fakturyRychly = Account(false, true, true);
  const TKonto rychlyOnly = Account(false, false, true);
  const TKonto none = Account(false, false, false);
  const auto signedIn = [](const std::string& extra) { return kSignedIn + extra; };
  const TLogEntry webpidWrong20 =
      E("Nepodarilo sa overiť webPID kód (Nesprávny webPID kód)!"_w, 20, lkError);
  const TLogEntry webpidWrong100 =
      E("Nepodarilo sa overiť webPID kód (Nesprávny webPID kód)!"_w, 100, lkError);
  const TLogEntry webpidOk = E("WebPID kód úspešne overený"_w, 20, lkSuccess);
  const TLogEntry pukOk = E("ID kód úspešne overený"_w, 30, lkSuccess);

  return {
      // Sign-in.
      {"LoginWebpidField", usage, {Login(signedIn(kWebpidField), {kLoginOk}, cmWebpid)}},
      {"LoginWebpidAndIdWithNoWebPID",
       WithNoWebPID(usage),
       {Login(signedIn(kWebpidField + kIdField), {kLoginOk}, cmPuk)}},
      {"LoginIdField", usage, {Login(signedIn(kIdField), {kLoginOk}, cmPuk)}},
      {"LoginIdFieldWithPlainBlanksIsNoIdField",
       usage,
       {Login(signedIn(kIdFieldPlainBlanks), {kLoginOk}, cmSpotreba)}},
      {"LoginFirstStatementUsage", all, {Login(kSignedIn, {kLoginOk}, cmSpotreba)}},
      {"LoginFirstStatementInvoices", fakturyRychly, {Login(kSignedIn, {kLoginOk}, cmFaktury)}},
      {"LoginFirstStatementFast", rychlyOnly, {Login(kSignedIn, {kLoginOk}, cmRychly)}},
      {"LoginNoStatement", none, {Login(kSignedIn, {kLoginOk}, cmLogout)}},
      {"LoginWrongPassword",
       usage,
       {Login(kWrongLogin,
              {E("Nepodarilo sa prihlásiť (Nesprávne prihlasovacie meno alebo heslo)!"_w, 100,
                 lkError)},
              cmNone)}},
      {"LoginWrongPasswordWinsOverSms",
       usage,
       {Login(kSmsField + kWrongLogin,
              {E("Nepodarilo sa prihlásiť (Nesprávne prihlasovacie meno alebo heslo)!"_w, 100,
                 lkError)},
              cmNone)}},
      {"LoginAsksSmsCode", usage, {Login(kSmsField, {}, cmSMSAuth)}},
      {"LoginAnythingElse",
       usage,
       {Login(kOther, {E("Nepodarilo sa prihlásiť!"_w, 100, lkError)}, cmNone)}},
      {"LoginFails",
       usage,
       {Login(std::nullopt,
              {E("Chyba v spojení so serverom (Error: Couldn't connect to server | ErrorCode: 7)"_w,
                 100, lkError)},
              cmNone)}},
      // SMS code.
      {"SmsWebpidFieldEvenWithNoWebPID",
       WithNoWebPID(usage),
       {Login(kSmsField, {}, cmSMSAuth),
        Sms(signedIn(kWebpidField), {kSmsOk, kLoginOk}, cmWebpid)}},
      {"SmsIdField",
       usage,
       {Login(kSmsField, {}, cmSMSAuth), Sms(signedIn(kIdField), {kSmsOk, kLoginOk}, cmPuk)}},
      {"SmsFirstStatement",
       fakturyRychly,
       {Login(kSmsField, {}, cmSMSAuth), Sms(kSignedIn, {kSmsOk, kLoginOk}, cmFaktury)}},
      {"SmsWrongCode",
       usage,
       {Login(kSmsField, {}, cmSMSAuth),
        Sms(kWrongLogin, {E("Nepodarilo sa prihlásiť (Nesprávny SMS kód)!"_w, 100, lkError)},
            cmNone)}},
      {"SmsNotSignedIn",
       usage,
       {Login(kSmsField, {}, cmSMSAuth),
        Sms(kOther, {E("Nepodarilo sa prihlásiť!"_w, 100, lkError)}, cmNone)}},
      // webPID check.
      {"WebpidRejectedWithId",
       usage,
       {Login(signedIn(kWebpidField + kIdField), {kLoginOk}, cmWebpid),
        Webpid(kWebpidRejected, {webpidWrong20}, cmPuk), Puk(kSignedIn, {pukOk}, cmSpotreba)}},
      {"WebpidRejectedWithoutId",
       usage,
       {Login(signedIn(kWebpidField), {kLoginOk}, cmWebpid),
        Webpid(kWebpidRejected, {webpidWrong100}, cmLogout), Logout(kOther, {kLoggedOut})}},
      {"WebpidPassedSkipsId",
       fakturyRychly,
       {Login(signedIn(kWebpidField + kIdField), {kLoginOk}, cmWebpid),
        Webpid(kSignedIn, {webpidOk}, cmFaktury)}},
      // ID check.
      {"PukPassed",
       rychlyOnly,
       {Login(signedIn(kIdField), {kLoginOk}, cmPuk), Puk(kSignedIn, {pukOk}, cmRychly)}},
      {"PukRejected",
       usage,
       {Login(signedIn(kIdField), {kLoginOk}, cmPuk),
        Puk(kIdField + kPukRejected,
            {E("Nepodarilo sa overiť ID kód (Nesprávny ID kód)!"_w, 100, lkError)}, cmLogout),
        Logout(kOther, {kLoggedOut})}},
      {"PukFieldStillShown",
       usage,
       {Login(signedIn(kIdField), {kLoginOk}, cmPuk),
        Puk(kIdField, {E("Nepodarilo sa overiť ID kód!"_w, 100, lkError)}, cmLogout)}},
      {"PukRejectionTextWithoutFieldPasses",
       none,
       {Login(signedIn(kIdField), {kLoginOk}, cmPuk), Puk(kPukRejected, {pukOk}, cmLogout)}},
      // Usage statement.
      {"SpotrebaWithContractsPending",
       usage,
       {Login(kSignedIn, {kLoginOk}, cmSpotreba),
        Spotreba(UsagePage("111", {"222"}), {kSpotrebaOk}, cmSpotreba2)}},
      {"SpotrebaReadNextInvoices",
       all,
       {Login(kSignedIn, {kLoginOk}, cmSpotreba), Spotreba(UsagePage(), {kSpotrebaOk}, cmFaktury)}},
      {"SpotrebaSelectorWithoutCustomer",
       Account(true, false, true),
       {Login(kSignedIn, {kLoginOk}, cmSpotreba),
        Spotreba(UsagePage("111", {"222"}, false), {kSpotrebaOk}, cmRychly)}},
      {"SpotrebaNotRead",
       usage,
       {Login(kSignedIn, {kLoginOk}, cmSpotreba),
        Spotreba(kOther, {E("Nepodarilo sa stiahnuť výpis (Minúty/SMS)!"_w, 40, lkWarning)},
                 cmLogout)}},
      {"Spotreba2StillPendingThenDone",
       Account(true, true, false),
       {Login(kSignedIn, {kLoginOk}, cmSpotreba),
        Spotreba(UsagePage("111", {"222", "333"}), {kSpotrebaOk}, cmSpotreba2),
        Spotreba2("222", UsagePage("222"), {kSpotreba2Ok}, cmSpotreba2),
        Spotreba2("333", UsagePage("333"), {kSpotreba2Ok}, cmFaktury)}},
      {"Spotreba2MissingMarkerGoesOn",
       usage,
       {Login(kSignedIn, {kLoginOk}, cmSpotreba),
        Spotreba(UsagePage("111", {"222", "333"}), {kSpotrebaOk}, cmSpotreba2),
        Spotreba2("222", kOther, {E("Nepodarilo sa stiahnuť výpis (Minúty/SMS)!"_w, 45, lkWarning)},
                  cmSpotreba2),
        Spotreba2("333", UsagePage("333"), {kSpotreba2Ok}, cmLogout)}},
      // Invoices.
      {"FakturyRootFound",
       fakturyRychly,
       {Login(kSignedIn, {kLoginOk}, cmFaktury), Faktury(kRootPage, {}, cmFakturyData),
        FakturyData(kInvoicesPage,
                    {E("Výpis (Posledné faktúry) úspešne stiahnutý"_w, 60, lkSuccess)}, cmRychly)}},
      {"FakturyRootMissing",
       Account(false, true, false),
       {Login(kSignedIn, {kLoginOk}, cmFaktury), Faktury(kOther, {kFakturyMissing}, cmLogout)}},
      {"FakturyDataMissing",
       Account(false, true, false),
       {Login(kSignedIn, {kLoginOk}, cmFaktury), Faktury(kRootPage, {}, cmFakturyData),
        FakturyData(kOther, {kFakturyMissing}, cmLogout)}},
      // Fast internet.
      {"RychlyStatement",
       rychlyOnly,
       {Login(kSignedIn, {kLoginOk}, cmRychly),
        Rychly(kRychlyPage, {E("Výpis (Prenesené dáta - Rýchly internet) úspešne stiahnutý"_w, 80,
                               lkSuccess)})}},
      {"RychlySerialRejected",
       rychlyOnly,
       {Login(kSignedIn, {kLoginOk}, cmRychly),
        Rychly(
            kRychlyRejected + kRychlyPage,
            {E("Nepodarilo sa stiahnuť výpis (Prenesené dáta - Rýchly internet), nesprávne výrobné číslo!"_w,
               80, lkWarning)})}},
      {"RychlyMissing",
       rychlyOnly,
       {Login(kSignedIn, {kLoginOk}, cmRychly),
        Rychly(kOther, {E("Nepodarilo sa stiahnuť výpis (Prenesené dáta - Rýchly internet)!"_w, 80,
                          lkWarning)})}},
      // Sign-out, whatever the page; a failed sign-out reports the connection error.
      {"LogoutAnyPage",
       none,
       {Login(kSignedIn, {kLoginOk}, cmLogout), Logout(kOther, {kLoggedOut})}},
      {"LogoutFails",
       none,
       {Login(kSignedIn, {kLoginOk}, cmLogout),
        Logout(
            std::nullopt,
            {E("Chyba v spojení so serverom (Error: Couldn't connect to server | ErrorCode: 7)"_w,
               100, lkError)})}},
  };
}

void PrintTo(const TTransitionCase& c, std::ostream* os) {
  *os << c.Name;
}

class TransitionTest : public SessionTest, public ::testing::WithParamInterface<TTransitionCase> {};

TEST_P(TransitionTest, RequestsEntriesAndNextCommand) {
  const TTransitionCase& c = GetParam();
  host.Account = c.Konto;
  Run(c.Exchanges);
  // Whatever came last, the session ends idle once it has nothing more to run.
  if (session.PendingCommand() == cmNone) {
    EXPECT_FALSE(session.Busy());
    EXPECT_FALSE(host.Busy);
    EXPECT_FALSE(session.RequestsInFlight());
  } else {
    EXPECT_TRUE(session.RequestsInFlight());
  }
}

INSTANTIATE_TEST_SUITE_P(Session, TransitionTest, ::testing::ValuesIn(TransitionCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------
// Whole sessions

TEST_F(SessionTest, FullSessionFetchesEveryStatementAndShowsIt) {
  host.Account = Account(true, true, true);
  Run({Login(kSignedIn, {kLoginOk}, cmSpotreba), Spotreba(UsagePage(), {kSpotrebaOk}, cmFaktury),
       Faktury(kRootPage, {}, cmFakturyData),
       FakturyData(kInvoicesPage,
                   {E("Výpis (Posledné faktúry) úspešne stiahnutý"_w, 60, lkSuccess)}, cmRychly),
       Rychly(kRychlyPage,
              {E("Výpis (Prenesené dáta - Rýchly internet) úspešne stiahnutý"_w, 80, lkSuccess)}),
       Logout(kOther, {kLoggedOut})});
  EXPECT_FALSE(session.Busy());
  EXPECT_TRUE(host.PanelShown);
  EXPECT_EQ(host.TabsShown,
            (std::set<TStatementView>{TStatementView::Vypis, TStatementView::Faktury,
                                      TStatementView::Rychly}));
  const auto& vypis = host.Views[TStatementView::Vypis];
  ASSERT_GE(vypis.size(), 4u);
  EXPECT_EQ(vypis[0].Caption, std::string("Stav spotreby pre telefónne číslo"_w));
  EXPECT_EQ(vypis[0].SubItems, std::vector<std::string>{"0900111222"});
  EXPECT_EQ(vypis[2].Caption, std::string("Položka "_w));  // a heading row
  EXPECT_TRUE(host.Contracts.empty());
  EXPECT_FALSE(host.ContractPanel);

  const auto& faktury = host.Views[TStatementView::Faktury];
  ASSERT_EQ(faktury.size(), 1u);
  EXPECT_EQ(faktury[0].Caption, "15.12.2009 - 14.01.2010");
  EXPECT_EQ(faktury[0].SubItems,
            (std::vector<std::string>{std::string("25,50 € / 768,21 Sk"_w),
                                      std::string("0,00 € / 0,00 Sk"_w), "15.01.2010", "29.01.2010",
                                      "1234567890"}));

  const auto& rychly = host.Views[TStatementView::Rychly];
  ASSERT_EQ(rychly.size(), 4u);
  EXPECT_EQ(rychly[1].Caption, "Popis ");
  EXPECT_EQ(rychly[2].SubItems, std::vector<std::string>{"512.5"});
}

TEST_F(SessionTest, TheEndedSessionReportsWhatItReadOnceAfterItsLastEntry) {
  host.Account = Account(true, true, true);
  Run({Login(kSignedIn, {kLoginOk}, cmSpotreba),
       Spotreba(UsagePage("222", {"111"}), {kSpotrebaOk}, cmSpotreba2),
       Spotreba2("111", UsagePage("111"), {kSpotreba2Ok}, cmFaktury),
       Faktury(kRootPage, {}, cmFakturyData),
       FakturyData(kInvoicesPage,
                   {E("Výpis (Posledné faktúry) úspešne stiahnutý"_w, 60, lkSuccess)}, cmRychly),
       Rychly(kRychlyPage,
              {E("Výpis (Prenesené dáta - Rýchly internet) úspešne stiahnutý"_w, 80, lkSuccess)}),
       Logout(kOther, {kLoggedOut})});
  ASSERT_EQ(host.Downloads.size(), 1u);
  EXPECT_EQ(host.LogSizeAtDownload, host.Log.size());
  const TDownloadedStatements& got = host.Downloads.front();
  EXPECT_EQ(got.Login, host.Account->Login);
  ASSERT_EQ(got.Usage.size(), 2u);
  EXPECT_EQ(got.Usage[0].Contract, "222");
  EXPECT_EQ(got.Usage[1].Contract, "111");
  EXPECT_EQ(got.Usage[1].Table.front().Value, "111");
  ASSERT_TRUE(got.Fast.has_value());
  EXPECT_EQ(got.Fast->size(), 4u);
  EXPECT_EQ(got.SerialNumber, host.Account->SN);
  ASSERT_TRUE(got.Invoices.has_value());
  ASSERT_EQ(got.Invoices->size(), 1u);
  EXPECT_EQ(got.Invoices->front().VariableSymbol(), "1234567890");
  EXPECT_EQ(got.Invoices->front().Issued(), "20100115");

  // The same statements were handed over once before, when only the sign-out was left.
  ASSERT_EQ(host.Reads.size(), 1u);
  EXPECT_EQ(host.Reads.front(), got);
  ASSERT_LT(host.LogSizeAtRead, host.Log.size());
  EXPECT_EQ(host.Log[host.LogSizeAtRead], kLogoutStart);  // the sign-out comes next
}

TEST_F(SessionTest, ASessionThatReadNoStatementReportsNothing) {
  host.Account = Account(true, false, false);
  session.bStiahnutClick();
  net.Fail("refused", 0);
  EXPECT_FALSE(session.Busy());
  EXPECT_TRUE(host.Downloads.empty());
  EXPECT_TRUE(host.Reads.empty());
}

TEST_F(SessionTest, StatementPagesThatThePatternsCannotSearchAreReportedAsUnreadable) {
  // A bound so tight that the searches of the statement pages' captions fail: each step says
  // its page could not be read, shows nothing of it and goes on as for a missing statement.
  session.SetSearchLimits({.MatchLimit = 1});
  host.Account = Account(true, true, true);
  Run({Login(kSignedIn, {kLoginOk}, cmSpotreba),
       Spotreba(UsagePage("111", {"222"}),
                {E("Nepodarilo sa prečítať výpis (Minúty/SMS)!"_w, 40, lkWarning)}, cmFaktury),
       Faktury(kRootPage, {E("Nepodarilo sa prečítať výpis (Posledné faktúry)!"_w, 60, lkWarning)},
               cmRychly),
       Rychly(kRychlyPage, {E("Nepodarilo sa prečítať výpis (Prenesené dáta - Rýchly internet)!"_w,
                              80, lkWarning)}),
       Logout(kOther, {kLoggedOut})});
  EXPECT_FALSE(host.PanelShown);
  EXPECT_TRUE(host.TabsShown.empty());
  EXPECT_TRUE(host.Contracts.empty());
  EXPECT_FALSE(host.ContractPanel);
  EXPECT_TRUE(host.Downloads.empty());
}

TEST_F(SessionTest, ThreeContractsAreFiledInChooserOrderAndTheListShowsTheSelectedOne) {
  host.Account = Account(true, false, false);
  Run({Login(kSignedIn, {kLoginOk}, cmSpotreba),
       Spotreba(UsagePage("222", {"111", "333"}), {kSpotrebaOk}, cmSpotreba2),
       Spotreba2("111", UsagePage("111"), {kSpotreba2Ok}, cmSpotreba2),
       Spotreba2("333", UsagePage("333"), {kSpotreba2Ok}, cmLogout)});
  EXPECT_EQ(host.Contracts, (std::vector<std::string>{"222", "111", "333"}));
  EXPECT_EQ(host.Chosen, 0);
  EXPECT_TRUE(host.ContractPanel);
  // The list keeps the selected contract's table; each table holds its own figures.
  const auto& vypis = host.Views[TStatementView::Vypis];
  ASSERT_FALSE(vypis.empty());
  EXPECT_EQ(vypis[0].SubItems, std::vector<std::string>{"222"});
  for (int i = 0; i < 3; ++i) {
    const TUsageTable* table = session.ContractTable(i);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->front().Value, host.Contracts[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(session.ContractTable(3), nullptr);
  EXPECT_EQ(session.ContractTable(-1), nullptr);

  host.Chosen = 2;
  session.cbContractChange();
  ASSERT_FALSE(host.Views[TStatementView::Vypis].empty());
  EXPECT_EQ(host.Views[TStatementView::Vypis][0].SubItems, std::vector<std::string>{"333"});
}

TEST_F(SessionTest, SelectorWithOnlyTheSelectedOptionFilesOneEntryAndKeepsThePanelHidden) {
  host.Account = Account(true, false, false);
  Run({Login(kSignedIn, {kLoginOk}, cmSpotreba),
       Spotreba(UsagePage("111"), {kSpotrebaOk}, cmLogout)});
  EXPECT_EQ(host.Contracts, std::vector<std::string>{"111"});
  EXPECT_EQ(host.Chosen, 0);
  EXPECT_FALSE(host.ContractPanel);
}

// ---------------------------------------------------------------------------------------
// Start

TEST_F(SessionTest, StartPutsTheWindowIntoItsBusyStateAndClearsTheViews) {
  host.Account = Account(true, false, false);
  host.Contracts = {"old"};
  host.ContractPanel = true;
  session.bStiahnutClick();
  EXPECT_TRUE(session.Busy());
  EXPECT_EQ(host.BusyEntered, 1);
  EXPECT_EQ(host.Cleared,
            (std::vector<TStatementView>{TStatementView::Faktury, TStatementView::Vypis,
                                         TStatementView::Rychly}));
  EXPECT_TRUE(host.Contracts.empty());
  EXPECT_FALSE(host.ContractPanel);
  EXPECT_EQ(net.InFlight(), 1u);
  EXPECT_FALSE(host.TimerEnabled);  // the first request starts without the timer
}

TEST_F(SessionTest, NoSelectedAccountDoesNothing) {
  session.bStiahnutClick();
  EXPECT_EQ(net.Started(), 0);
  EXPECT_TRUE(host.Log.empty());
  EXPECT_TRUE(host.Messages.empty());
  EXPECT_FALSE(session.Busy());
}

struct TStartCheckCase {
  const char* Name;
  TKonto Konto;
  std::vector<std::string> Answers;
  std::vector<std::string> Captions;  // the dialogs shown
  std::string Message;                // the message box, or empty when the session starts
  std::string Body;                   // the sign-in body when it starts
};

std::vector<TStartCheckCase> StartCheckCases() {
  TKonto noLogin = Account(true, false, false);
  noLogin.Login.clear();
  TKonto noPass = Account(true, false, false);
  noPass.Pass.clear();
  TKonto noSn = Account(false, false, true);
  noSn.SN.clear();
  TKonto noSnNoRychly = Account(true, false, false);
  noSnNoRychly.SN.clear();
  TKonto nothing = noSn;
  nothing.Pass.clear();
  nothing.Login.clear();
  const std::string pass = std::string("Zadajte heslo"_w);
  const std::string sn = std::string("Zadajte výrobné číslo dátoveho zariadenia(SN)"_w);
  const std::string bodyWith =
      "successURL=%2Fportal%2Fdt&locale=sk&userName=jan.novak%40example.sk"
      "&password=";
  return {
      {"EmptyLogin", noLogin, {}, {}, std::string("Nezadali ste prihlasovacie meno!"_w), ""},
      {"PasswordPromptCancelled",
       noPass,
       {},
       {pass},
       std::string("Nezadali ste prihlasovacie heslo!"_w),
       ""},
      {"PasswordPromptAnswered",
       noPass,
       {"tajné"},
       {pass},
       "",
       bodyWith + "tajn%E9&imageField.x=63&imageField.y=18"},
      {"SerialPromptEmpty",
       noSn,
       {""},
       {sn},
       std::string("Nezadali ste výrobné číslo dátoveho zariadenia(SN)!"_w),
       ""},
      {"SerialPromptAnswered", noSn, {"X1"}, {sn}, "", kLoginBody},
      {"SerialNotAskedWithoutFastStatement", noSnNoRychly, {}, {}, "", kLoginBody},
      // Both dialogs come first; then the checks in their order.
      {"ChecksInOrder",
       nothing,
       {"p", "s"},
       {pass, sn},
       std::string("Nezadali ste prihlasovacie meno!"_w),
       ""},
  };
}

void PrintTo(const TStartCheckCase& c, std::ostream* os) {
  *os << c.Name;
}

class StartCheckTest : public SessionTest, public ::testing::WithParamInterface<TStartCheckCase> {};

TEST_P(StartCheckTest, PromptsAndChecks) {
  const auto& c = GetParam();
  host.Account = c.Konto;
  for (const auto& a : c.Answers) host.Answers.push_back(std::string(Utf8ToCp1250(a)));
  session.bStiahnutClick();
  std::vector<std::string> captions;
  for (const auto& q : host.Questions) captions.push_back(q.first);
  EXPECT_EQ(captions, c.Captions);
  if (!c.Message.empty()) {
    EXPECT_EQ(host.Messages, std::vector<std::string>{c.Message});
    EXPECT_EQ(net.Started(), 0);
    EXPECT_FALSE(session.Busy());
    EXPECT_EQ(host.BusyEntered, 0);
    EXPECT_TRUE(host.Log.empty());
  } else {
    EXPECT_TRUE(host.Messages.empty());
    ASSERT_EQ(net.InFlight(), 1u);
    EXPECT_EQ(net.Oldest()->PostData, c.Body);
    EXPECT_TRUE(session.Busy());
  }
}

INSTANTIATE_TEST_SUITE_P(Session, StartCheckTest, ::testing::ValuesIn(StartCheckCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SessionTest, PromptCaptionsAndPrompts) {
  TKonto k = Account(true, false, true);
  k.Pass.clear();
  k.SN.clear();
  k.WebPID.clear();
  k.ID.clear();
  host.Account = k;
  host.Answers = {"p", "s"};
  session.bStiahnutClick();
  net.Answer(kSmsField);
  Tick();
  net.Answer(kSignedIn + kWebpidField + kIdField);
  Tick();
  net.Answer(kWebpidRejected);
  Tick();
  using Q = std::pair<std::string, std::string>;
  EXPECT_EQ(host.Questions,
            (std::vector<Q>{
                {std::string("Zadajte heslo"_w), "Heslo:"},
                {std::string("Zadajte výrobné číslo dátoveho zariadenia(SN)"_w), "SN:"},
                {std::string("Zadajte overovací SMS kód"_w), std::string("SMS kód:"_w)},
                {std::string("Zadajte WebPID kód"_w), std::string("WebPID kód (5 čísel):"_w)},
                {"Zadajte Puk", std::string("Puk (4 čísla):"_w)},
            }));
  // Only the password is masked as it is typed.
  EXPECT_EQ(host.QuestionKinds,
            (std::vector<TInputKind>{TInputKind::Password, TInputKind::Code, TInputKind::Code,
                                     TInputKind::Code, TInputKind::Code}));
}

// Empty (cancelled) answers to the code dialogs are posted as empty fields; stored codes
// are sent without a dialog.
TEST_F(SessionTest, CodeDialogAnswersArePostedAsTheyAre) {
  TKonto k = Account(true, false, false);
  k.WebPID.clear();
  k.ID.clear();
  host.Account = k;
  host.Answers = {"", "", "12 34"};  // SMS cancelled, webPID cancelled, ID with a blank
  session.bStiahnutClick();
  net.Answer(kSmsField);
  Tick();
  EXPECT_EQ(net.Oldest()->PostData, "smsCode=");
  net.Answer(kSignedIn + kWebpidField + kIdField);
  Tick();
  EXPECT_EQ(net.Oldest()->PostData, "pid=");
  net.Answer(kWebpidRejected);
  Tick();
  EXPECT_EQ(net.Oldest()->PostData, "id=12%2034");
  EXPECT_EQ(host.Questions.size(), 3u);
}

// ---------------------------------------------------------------------------------------
// Cancel and failures

TEST_F(SessionTest, CancelDuringARequestStopsItAndEndsTheSessionWithoutSigningOut) {
  host.Account = Account(true, true, false);
  session.bStiahnutClick();
  net.Answer(kSignedIn);
  Tick();
  NewEntries();
  TFakeWorker* usage = net.Oldest();
  ASSERT_NE(usage, nullptr);
  session.bStiahnutClick();  // the button reads "Zrušiť"
  EXPECT_TRUE(usage->StopRequested());
  EXPECT_TRUE(session.Busy());  // only the failing request ends it
  net.Fail("Operation was aborted", 42);
  EXPECT_EQ(NewEntries(), std::vector<TLogEntry>{kCancelledEntry});
  EXPECT_FALSE(session.Busy());
  EXPECT_FALSE(host.Busy);
  EXPECT_EQ(session.PendingCommand(), cmNone);
  EXPECT_FALSE(session.RequestsInFlight());
  EXPECT_EQ(net.Started(), 2);
}

TEST_F(SessionTest, CancelBetweenStepsOnlySetsTheFlag) {
  host.Account = Account(true, true, false);
  session.bStiahnutClick();
  net.Answer(kSignedIn);
  NewEntries();
  session.bStiahnutClick();  // no request in flight: only the flag
  EXPECT_TRUE(session.Busy());
  EXPECT_EQ(session.PendingCommand(), cmSpotreba);
  Tick();
  TFakeWorker* usage = net.Oldest();
  ASSERT_NE(usage, nullptr);
  EXPECT_FALSE(usage->StopRequested());
  // A page that arrives although Cancel was pressed is processed, and the session goes on.
  net.Answer(UsagePage());
  EXPECT_EQ(NewEntries(), (std::vector<TLogEntry>{kSpotrebaStart, kSpotrebaOk}));
  EXPECT_EQ(session.PendingCommand(), cmFaktury);
  Tick();
  // Every later failure of this session reads as the cancel.
  net.Fail("Timeout", 28);
  EXPECT_EQ(NewEntries(), (std::vector<TLogEntry>{kFakturyStart, kCancelledEntry}));
  EXPECT_FALSE(session.Busy());
}

TEST_F(SessionTest, FailureWithoutErrorDetailIsLoggedWithEmptyTextAndCodeZero) {
  host.Account = Account(true, false, false);
  session.bStiahnutClick();
  NewEntries();
  net.Fail();
  EXPECT_EQ(NewEntries(),
            std::vector<TLogEntry>{
                E("Chyba v spojení so serverom (Error:  | ErrorCode: 0)"_w, 100, lkError)});
  EXPECT_FALSE(session.Busy());
  EXPECT_FALSE(host.TimerEnabled);
  EXPECT_EQ(session.PendingCommand(), cmNone);
}

TEST_F(SessionTest, CancelAllStopsEveryRequestAndStartsNothingMore) {
  host.Account = Account(true, false, false);
  session.bStiahnutClick();
  TFakeWorker* login = net.Oldest();
  session.CancelAll();
  EXPECT_TRUE(login->StopRequested());
  net.Answer(kSignedIn);  // completed although cancelled: no further step
  EXPECT_EQ(session.PendingCommand(), cmNone);
  EXPECT_FALSE(host.TimerEnabled);
  EXPECT_FALSE(session.RequestsInFlight());
  session.bStiahnutClick();
  EXPECT_EQ(net.Started(), 1);
}

TEST_F(SessionTest, DestroyedSessionIgnoresItsLateWorkers) {
  TFakeHost otherHost;
  otherHost.Account = Account(true, false, false);
  TFakeWorker* login = nullptr;
  {
    TSession doomed(otherHost, Config(), net.Factory());
    doomed.bStiahnutClick();
    login = net.Oldest();
  }
  EXPECT_TRUE(login->StopRequested());
  const auto entries = otherHost.Log.size();
  net.Fail();
  EXPECT_EQ(otherHost.Log.size(), entries);
}

// ---------------------------------------------------------------------------------------
// Sessions in a row

TEST_F(SessionTest, SecondSessionStartsCleanWithANewCookieStore) {
  host.Account = Account(true, false, false);
  session.bStiahnutClick();
  const auto firstStore = net.Oldest()->CookieManager;
  ASSERT_NE(firstStore, nullptr);
  firstStore->ReceiveSetCookie(kOrigin + kLoginPath, "JSESSIONID=first; Path=/");
  ASSERT_FALSE(firstStore->CookieHeader(kOrigin + kRoot).empty());
  net.Answer(kSignedIn);
  Tick();
  EXPECT_EQ(net.Oldest()->CookieManager, firstStore);  // one store for the whole session
  net.Answer(UsagePage("111", {"222"}));
  Tick();
  net.Answer(UsagePage("222"));
  Tick();
  net.Answer(kOther);
  ASSERT_FALSE(session.Busy());
  ASSERT_EQ(host.Contracts.size(), 2u);

  session.bStiahnutClick();
  ASSERT_EQ(net.InFlight(), 1u);
  EXPECT_NE(net.Oldest()->CookieManager, nullptr);
  EXPECT_NE(net.Oldest()->CookieManager, firstStore);
  EXPECT_EQ(net.Oldest()->CookieManager->CookieHeader(kOrigin + kRoot), "");
  EXPECT_TRUE(host.Contracts.empty());
  EXPECT_EQ(session.ContractTable(0), nullptr);
  EXPECT_FALSE(host.ContractPanel);
  EXPECT_TRUE(host.Views[TStatementView::Vypis].empty());
  EXPECT_TRUE(host.TabsShown.empty());
  EXPECT_FALSE(host.PanelShown);
  EXPECT_EQ(host.BusyEntered, 2);
}

// A rejected ID code ends the busy state, then signs out. A start pressed meanwhile runs a
// new session beside that sign-out, which keeps its own store and touches nothing new.
TEST_F(SessionTest, StartDuringTrailingSignOutRunsBesideIt) {
  host.Account = Account(true, false, false);
  session.bStiahnutClick();
  const auto oldStore = net.Oldest()->CookieManager;
  net.Answer(kSignedIn + kIdField);
  Tick();
  net.Answer(kIdField + kPukRejected);
  EXPECT_FALSE(session.Busy());
  EXPECT_TRUE(session.RequestsInFlight());  // the sign-out is still to come
  Tick();
  TFakeWorker* signOut = net.Oldest();
  EXPECT_EQ(signOut->URL, kOrigin + kLogoutPath);
  NewEntries();

  session.bStiahnutClick();
  ASSERT_EQ(net.InFlight(), 2u);
  TFakeWorker* login = net.Newest();
  EXPECT_EQ(login->URL, kOrigin + kLoginPath);
  EXPECT_NE(login->CookieManager, oldStore);
  EXPECT_EQ(signOut->CookieManager, oldStore);
  EXPECT_TRUE(session.Busy());

  net.Answer(kOther, signOut);
  EXPECT_EQ(NewEntries(),
            (std::vector<TLogEntry>{kLoginStart, E("Úspešne odhlasený"_w, -1, lkSuccess)}));
  EXPECT_TRUE(session.Busy());
  EXPECT_TRUE(host.Busy);
  EXPECT_EQ(session.PendingCommand(), cmNone);

  // Cancel reaches the new session's request, not anything of the old one.
  session.bStiahnutClick();
  EXPECT_TRUE(login->StopRequested());
  net.Fail();
  EXPECT_EQ(NewEntries(), std::vector<TLogEntry>{kCancelledEntry});
  EXPECT_FALSE(session.RequestsInFlight());
}

TEST_F(SessionTest, TrailingSignOutFailureIsReportedWithoutEndingTheNewSession) {
  host.Account = Account(true, false, false);
  session.bStiahnutClick();
  net.Answer(kSignedIn + kIdField);
  Tick();
  net.Answer(kIdField);
  Tick();
  TFakeWorker* signOut = net.Oldest();
  session.bStiahnutClick();
  NewEntries();
  net.Fail("Connection reset", 56, signOut);
  EXPECT_EQ(
      NewEntries(),
      std::vector<TLogEntry>{E(
          "Chyba v spojení so serverom (Error: Connection reset | ErrorCode: 56)"_w, -1, lkError)});
  EXPECT_TRUE(session.Busy());
  ASSERT_EQ(net.InFlight(), 1u);
  net.Answer(kSignedIn);
  EXPECT_EQ(session.PendingCommand(), cmSpotreba);
}

// Pressed before the sign-out's timer tick: the sign-out starts at once, with the old store.
TEST_F(SessionTest, StartWhileTheSignOutIsPendingStartsItFirst) {
  host.Account = Account(true, false, false);
  session.bStiahnutClick();
  const auto oldStore = net.Oldest()->CookieManager;
  net.Answer(kSignedIn + kWebpidField);
  Tick();
  net.Answer(kWebpidRejected);
  ASSERT_EQ(session.PendingCommand(), cmLogout);
  NewEntries();

  session.bStiahnutClick();
  ASSERT_EQ(net.InFlight(), 2u);
  EXPECT_EQ(net.Oldest()->URL, kOrigin + kLogoutPath);
  EXPECT_EQ(net.Oldest()->CookieManager, oldStore);
  EXPECT_EQ(net.Newest()->URL, kOrigin + kLoginPath);
  EXPECT_NE(net.Newest()->CookieManager, oldStore);
  EXPECT_EQ(session.PendingCommand(), cmNone);
  EXPECT_EQ(NewEntries(), (std::vector<TLogEntry>{kLogoutStart, kLoginStart}));

  net.Answer(kOther, net.Oldest());
  EXPECT_EQ(NewEntries(), (std::vector<TLogEntry>{E("Úspešne odhlasený"_w, -1, lkSuccess)}));
  EXPECT_TRUE(session.Busy());
}

// ---------------------------------------------------------------------------------------
// The image-button coordinates

TEST(RandomSourceTest, CoordinatesCoverExactlyTheirRanges) {
  TRandomSource source(12345);
  std::set<int> xs, ys;
  for (int i = 0; i < 5000; ++i) {
    xs.insert(source.Uniform(0, 63));
    ys.insert(source.Uniform(0, 18));
  }
  EXPECT_EQ(xs.size(), 64u);
  EXPECT_EQ(*xs.begin(), 0);
  EXPECT_EQ(*xs.rbegin(), 63);
  EXPECT_EQ(ys.size(), 19u);
  EXPECT_EQ(*ys.begin(), 0);
  EXPECT_EQ(*ys.rbegin(), 18);
}

}  // namespace
}  // namespace orvena
