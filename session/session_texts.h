// The download session's own texts: log entries, dialog captions, page markers and portal
// addresses, all Windows-1250.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"

namespace orvena::texts {

// Portal addresses: path and query on the portal origin, sent exactly as written.
inline constexpr const char* kRootPath = "/portal/dt";
inline constexpr const char* kLoginPath = "/authentication/login";
inline constexpr const char* kSmsPath = "/authentication/validateSMSCode";
inline constexpr const char* kLogoutPath = "/authentication/logout";
inline constexpr const char* kUsagePath =
    "/portal/dt?htmlsk.setSelected=htmlsk%2Fpersonal&htmlsk/personal.setSelected=htmlsk%2Fpersonal"
    "%2FmyOrvena&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage"
    "&htmlsk/personal/myOrvena/usage.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage%2Fnul"
    "&last=false";
inline constexpr const char* kPukPath =
    "/portal/dt?action=process&provider=PortletWindowProcessChannel"
    "&windowProvider.targetPortletChannel=htmlsk/personal/myOrvena/usage/nul/CurrentUsage"
    "&containerName=htmlsk/personal/myOrvena/usage/nul&windowProvider.currentChannelMode=VIEW"
    "&window.portletAction=ACTION&sk.selfcare.portal.core.ProcessAction=validateID";
inline constexpr const char* kWebpidPath =
    "/portal/dt?action=process&provider=PortletWindowProcessChannel"
    "&windowProvider.targetPortletChannel=htmlsk/personal/myOrvena/nul/Status"
    "&containerName=htmlsk/personal/myOrvena/nul&windowProvider.currentChannelMode=VIEW"
    "&window.portletAction=ACTION&sk.selfcare.portal.core.ProcessAction=validateWebPID";
inline constexpr const char* kContractPath =
    "/portal/dt?action=process&provider=PortletWindowProcessChannel"
    "&windowProvider.targetPortletChannel=htmlsk/personal/myOrvena/usage/nul/CurrentUsage"
    "&containerName=htmlsk/personal/myOrvena/usage/nul&windowProvider.currentChannelMode=VIEW"
    "&window.portletAction=RENDER&sk.selfcare.portal.core.RenderAction=show";
inline constexpr const char* kRychlyPath =
    "/portal/dt?last=false&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena"
    "%2Fusage&htmlsk/personal/myOrvena/usage.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage"
    "%2Fdatadevice";
inline constexpr const char* kFakturyPath =
    "/portal/dt?last=false&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena"
    "%2Febill&htmlsk/personal/myOrvena/ebill.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Febill"
    "%2Finvoices";
inline constexpr const char* kFakturyDataPath = "/selfcare/ebill/invoices?root=";

// Page markers, found by a plain case-sensitive substring search.
inline bool Contains(std::string_view page, std::string_view marker) {
  return page.find(marker) != std::string_view::npos;
}
inline constexpr auto kSignedIn = "<label>Prihlásený</label>"_w;
inline constexpr auto kWebpidField = "webPID</label>"_w;
// The three characters between "ID" and "</label>" are no-break spaces.
inline constexpr auto kIdField = ">ID\u00A0\u00A0\u00A0</label>"_w;
inline constexpr auto kWrongLogin = "Nesprávne prihlasovacie meno, alebo heslo."_w;
inline constexpr auto kSmsField = "id=\"nssmscode1\""_w;
inline constexpr auto kPukRejected = "Vložili ste nesprávny ID kód!"_w;
inline constexpr auto kWebpidRejected = "Vložili ste nesprávny webPID."_w;
inline constexpr auto kUsageMarker = "Stav spotreby ku"_w;
inline constexpr auto kContractField = "name=\"contractID\""_w;
inline constexpr auto kInvoicesMarker = "var data_invoices ="_w;

// Start: dialogs and checks.
inline constexpr auto kPasswordCaption = "Zadajte heslo"_w;
inline constexpr auto kPasswordPrompt = "Heslo:"_w;
inline constexpr auto kSnCaption = "Zadajte výrobné číslo dátoveho zariadenia(SN)"_w;
inline constexpr auto kSnPrompt = "SN:"_w;
inline constexpr auto kNoLogin = "Nezadali ste prihlasovacie meno!"_w;
inline constexpr auto kNoPassword = "Nezadali ste prihlasovacie heslo!"_w;
inline constexpr auto kNoSn = "Nezadali ste výrobné číslo dátoveho zariadenia(SN)!"_w;

// Log entries.
inline constexpr auto kCancelled = "Prerušené používateľom"_w;
inline constexpr auto kLoginStart = "Prebieha prihlasovanie ..."_w;
inline constexpr auto kLoginOk = "Prihlásenie prebehlo úspešne"_w;
inline constexpr auto kLoginWrong =
    "Nepodarilo sa prihlásiť (Nesprávne prihlasovacie meno alebo heslo)!"_w;
inline constexpr auto kLoginFailed = "Nepodarilo sa prihlásiť!"_w;
inline constexpr auto kSmsStart = "Prebieha overenie prihlásenia pomocou SMS kódu ..."_w;
inline constexpr auto kSmsCaption = "Zadajte overovací SMS kód"_w;
inline constexpr auto kSmsPrompt = "SMS kód:"_w;
inline constexpr auto kSmsOk = "Overenie SMS kódu prebehlo úspešne"_w;
inline constexpr auto kSmsWrong = "Nepodarilo sa prihlásiť (Nesprávny SMS kód)!"_w;
inline constexpr auto kWebpidStart = "Overovanie webPID kódu ..."_w;
inline constexpr auto kWebpidCaption = "Zadajte WebPID kód"_w;
inline constexpr auto kWebpidPrompt = "WebPID kód (5 čísel):"_w;
inline constexpr auto kWebpidWrong = "Nepodarilo sa overiť webPID kód (Nesprávny webPID kód)!"_w;
inline constexpr auto kWebpidOk = "WebPID kód úspešne overený"_w;
inline constexpr auto kPukStart = "Overovanie ID kódu ..."_w;
inline constexpr auto kPukCaption = "Zadajte Puk"_w;
inline constexpr auto kPukPrompt = "Puk (4 čísla):"_w;
inline constexpr auto kPukOk = "ID kód úspešne overený"_w;
inline constexpr auto kPukWrong = "Nepodarilo sa overiť ID kód (Nesprávny ID kód)!"_w;
inline constexpr auto kPukFailed = "Nepodarilo sa overiť ID kód!"_w;
inline constexpr auto kSpotrebaStart = "Sťahovanie výpisu (Minúty/SMS) ..."_w;
inline constexpr auto kSpotrebaOk = "Výpis (Minúty/SMS) úspešne stiahnutý"_w;
inline constexpr auto kSpotrebaFailed = "Nepodarilo sa stiahnuť výpis (Minúty/SMS)!"_w;
// A statement page that came but that its patterns could not search.
inline constexpr auto kSpotrebaUnreadable = "Nepodarilo sa prečítať výpis (Minúty/SMS)!"_w;
inline constexpr auto kFakturyStart = "Sťahovanie výpisu (Posledné faktúry) ..."_w;
inline constexpr auto kFakturyOk = "Výpis (Posledné faktúry) úspešne stiahnutý"_w;
inline constexpr auto kFakturyFailed = "Nepodarilo sa stiahnuť výpis (Posledné faktúry)!"_w;
inline constexpr auto kFakturyUnreadable = "Nepodarilo sa prečítať výpis (Posledné faktúry)!"_w;
inline constexpr auto kRychlyStart = "Sťahovanie výpisu (Prenesené dáta - Rýchly internet) ..."_w;
inline constexpr auto kRychlyOk = "Výpis (Prenesené dáta - Rýchly internet) úspešne stiahnutý"_w;
inline constexpr auto kRychlyWrongSn =
    "Nepodarilo sa stiahnuť výpis (Prenesené dáta - Rýchly internet), nesprávne výrobné číslo!"_w;
inline constexpr auto kRychlyFailed =
    "Nepodarilo sa stiahnuť výpis (Prenesené dáta - Rýchly internet)!"_w;
inline constexpr auto kRychlyUnreadable =
    "Nepodarilo sa prečítať výpis (Prenesené dáta - Rýchly internet)!"_w;
inline constexpr auto kLogoutStart = "Odhlasovanie zo servera ..."_w;
inline constexpr auto kLoggedOut = "Úspešne odhlasený"_w;

// The failure rule's entry: the cancel text, or the connection error filled in.
inline std::string FailureText(bool cancelled, std::string_view errorMessage, int errorCode) {
  if (cancelled) return std::string(kCancelled);
  return std::string("Chyba v spojení so serverom (Error: "_w) + std::string(errorMessage) +
         " | ErrorCode: " + std::to_string(errorCode) + ")";
}

}  // namespace orvena::texts
