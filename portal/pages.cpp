#include "portal/pages.h"

#include "common/text.h"

namespace orvena {

namespace {

namespace pa = portal_address;

// An address for an href or action attribute: "&" written as "&amp;".
std::string Attr(std::string_view path, std::string_view query = {}) {
  std::string out(path);
  if (!query.empty()) {
    out += '?';
    for (char c : query) out += c == '&' ? std::string("&amp;") : std::string(1, c);
  }
  return out;
}

std::string Cell(const TUsageCell& cell) {
  if (cell.Raw) return *cell.Raw;
  const char* tag = cell.Heading ? "th" : "td";
  std::string out =
      std::string("<") + tag + (cell.Heading ? " scope=\"col\">" : " class=\"value\">");
  out += cell.Div ? "<div class=\"cell\">" + cell.Text + "</div>" : cell.Text;
  return out + "</" + tag + ">";
}

std::string InvoiceEntry(const TInvoice& inv) {
  if (inv.Raw) return *inv.Raw;
  return "[" + inv.InvoiceId + "," + inv.AccountId + ",'" + inv.Title + "','" + inv.VariableSymbol +
         "'," + inv.Amount + "," + inv.AmountDue + "," + inv.Issued + "," + inv.Period + "," +
         inv.DueDate + ",'" + inv.Currency + "']";
}

std::string SignInForm() {
  std::string s;
  s += "<form name=\"loginForm\" method=\"post\" action=\"/authentication/login\">\n";
  s += "<input type=\"hidden\" name=\"successURL\" value=\"/portal/dt\">\n";
  s += "<input type=\"hidden\" name=\"locale\" value=\"sk\">\n";
  s += "<table class=\"form\">\n";
  s += "<tr><td><label for=\"userName\">"_w;
  s += "Prihlasovacie meno"_w;
  s += "</label></td><td><input type=\"text\" id=\"userName\" name=\"userName\"></td></tr>\n";
  s += "<tr><td><label for=\"password\">Heslo</label></td>"
       "<td><input type=\"password\" id=\"password\" name=\"password\"></td></tr>\n";
  s += "</table>\n<input type=\"image\" name=\"imageField\" src=\"/img/prihlasit.gif\" alt=\""_w;
  s += "Prihlásiť"_w;
  s += "\" width=\"64\" height=\"19\">\n</form>\n";
  return s;
}

}  // namespace

std::string TPageBuilder::Layout(std::string_view title, std::string_view body,
                                 const TAccount* user) const {
  std::string s =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html "
      "lang=\"sk\">\n<head>\n";
  if (Charset_ == TPageCharset::Cp1250)
    s += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">\n";
  else if (Charset_ == TPageCharset::Utf8)
    s += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
  s += "<title>";
  s += title;
  s += " - Moje Orvena</title>\n<link rel=\"stylesheet\" "
       "href=\"/css/selfcare.css\">\n</head>\n<body>\n";
  s += "<div id=\"header\"><a href=\"/portal/dt\" id=\"logo\">Moje Orvena</a>";
  if (user) {
    s += "<div id=\"user\"><label>"_w;
    s += "Prihlásený"_w;
    s += "</label> <strong>" + user->UserName + "</strong> | <a href=\"/authentication/logout\">";
    s += "Odhlásiť"_w;
    s += "</a></div>";
  }
  s += "</div>\n";
  if (user) {
    s += "<ul id=\"menu\">\n";
    s += "<li><a href=\"" + Attr(pa::kHome) + "\">";
    s += "Prehľad"_w;
    s += "</a></li>\n<li><a href=\"" + Attr(pa::kHome, pa::kUsageQuery) + "\">";
    s += "Aktuálna spotreba"_w;
    s += "</a></li>\n<li><a href=\"" + Attr(pa::kHome, pa::kInvoicesQuery) + "\">";
    s += "Elektronické faktúry"_w;
    s += "</a></li>\n<li><a href=\"" + Attr(pa::kHome, pa::kFastQuery) + "\">";
    s += "Rýchly internet"_w;
    s += "</a></li>\n</ul>\n";
  }
  s += "<div id=\"content\">\n<h1>";
  s += title;
  s += "</h1>\n";
  s += body;
  s += "</div>\n<div id=\"footer\">&copy; Orvena, ";
  s += "samoobslužný portál pre zákazníkov"_w;
  s += "</div>\n</body>\n</html>\n";
  return s;
}

std::string TPageBuilder::SignIn(std::string_view error, std::string_view notice) const {
  std::string body;
  if (!notice.empty()) body += "<p class=\"notice\">" + std::string(notice) + "</p>\n";
  if (!error.empty()) body += "<div class=\"error\">" + std::string(error) + "</div>\n";
  body += SignInForm();
  return Layout("Prihlásenie"_w, body, nullptr);
}

std::string TPageBuilder::SmsCode() const {
  std::string body = "<p>";
  body += "Na vaše telefónne číslo sme poslali SMS správu s overovacím kódom."_w;
  body +=
      "</p>\n<form name=\"smsForm\" method=\"post\" action=\"/authentication/validateSMSCode\">\n";
  body += "<label for=\"nssmscode1\">";
  body += "Overovací kód"_w;
  body += "</label> <input type=\"text\" name=\"smsCode\" id=\"nssmscode1\" maxlength=\"6\">\n";
  body += "<input type=\"submit\" value=\"";
  body += "Overiť"_w;
  body += "\">\n</form>\n";
  return Layout("Overenie prihlásenia"_w, body, nullptr);
}

std::string TPageBuilder::Home(const TAccount& account, const THomeState& state) const {
  std::string body;
  if (!state.Message.empty())
    body += std::string("<div class=\"") + (state.MessageIsError ? "error" : "notice") + "\">" +
            state.Message + "</div>\n";
  if (state.ShowWebPID || state.ShowID) {
    body += "<p>";
    body += "Pre zobrazenie údajov o vašom účte zadajte overovací kód."_w;
    body += "</p>\n";
  }
  if (state.ShowWebPID) {
    body += "<form name=\"webpidForm\" method=\"post\" action=\"" +
            Attr(pa::kHome, pa::kWebPIDQuery) + "\">\n";
    body +=
        "<label for=\"pid\">webPID</label> <input type=\"text\" id=\"pid\" name=\"pid\" "
        "maxlength=\"5\">\n";
    body += "<input type=\"submit\" value=\"";
    body += "Overiť"_w;
    body += "\">\n</form>\n";
  }
  if (state.ShowID) {
    body +=
        "<form name=\"idForm\" method=\"post\" action=\"" + Attr(pa::kHome, pa::kIdQuery) + "\">\n";
    body += "<label for=\"id\">ID\u00A0\u00A0\u00A0</label>"_w;
    body += " <input type=\"text\" id=\"id\" name=\"id\" maxlength=\"4\"> <small>";
    body += "posledné 4 číslice PUK kódu"_w;
    body += "</small>\n<input type=\"submit\" value=\"";
    body += "Overiť"_w;
    body += "\">\n</form>\n";
  }
  if (!state.ShowWebPID && !state.ShowID) {
    body += "<p>";
    body += "Vitajte v samoobsluhe Moje Orvena. Vyberte si službu v menu."_w;
    body += "</p>\n";
  }
  return Layout("Moje Orvena"_w, body, &account);
}

std::string TPageBuilder::Usage(const TAccount& account, std::size_t index) const {
  const TContract& c = account.Contracts.at(index);
  std::string body = "<form name=\"usageForm\" method=\"post\" action=\"" +
                     Attr(pa::kHome, pa::kContractQuery) + "\">\n";
  body += "<input type=\"hidden\" name=\"hierarchyDN\" value=\"" + account.CustomerDN + "\">\n";
  body += "<input type=\"hidden\" name=\"categoryDN\" value=\"" + account.CustomerDN + "\">\n";
  body += "<table class=\"info\">\n<tbody>\n<tr><td class=\"label\">";
  body += "Stav spotreby pre telefónne číslo"_w;
  body += "</td>";
  if (account.Selector) {
    body += "<td class=\"value\"><select name=\"contractID\" onchange=\"this.form.submit()\">";
    for (std::size_t i = 0; i < account.Contracts.size(); ++i) {
      const auto& o = account.Contracts[i];
      body += "<option value=\"" + o.Id + "\"" + (i == index ? " selected=\"selected\"" : "") +
              ">" + o.Number + "</option>";
    }
    body += "</select></td></tr>\n";
  } else {
    body += "<td class=\"value\">" + c.Number + "</td></tr>\n";
  }
  body += "<tr><td class=\"label\">";
  body += "Stav spotreby ku"_w;
  body += "</td><td class=\"value\">" + c.Date + "</td></tr>\n</tbody>\n</table>\n";
  body += "<table class=\"usage\" cellspacing=\"0\">\n<tbody>\n";
  for (const auto& row : c.Rows) {
    body += "<tr>";
    for (const auto& cell : row) body += Cell(cell);
    body += "</tr>\n";
  }
  body += "</tbody>\n</table>\n<p class=\"note\">";
  body += "Údaje o spotrebe sú informatívne."_w;
  body += "</p>\n</form>\n";
  return Layout("Aktuálna spotreba"_w, body, &account);
}

std::string TPageBuilder::UsageUnavailable(const TAccount& account, std::string_view why) const {
  std::string body = "<div class=\"error\">" + std::string(why) + "</div>\n";
  return Layout("Aktuálna spotreba"_w, body, &account);
}

std::string TPageBuilder::Invoices(const TAccount& account) const {
  std::string body;
  if (account.Invoices) {
    body += "<script type=\"text/javascript\">\nvar system_rootnode='" +
            account.Invoices->RootNode + "';\nvar system_locale='sk';\n</script>\n";
    body += "<div id=\"invoices\">";
    body += "Načítavam zoznam faktúr ..."_w;
    body +=
        "</div>\n<script type=\"text/javascript\" src=\"/selfcare/ebill/invoices.js\"></script>\n";
  } else {
    body += "<p>";
    body += "Nemáte aktivovanú elektronickú faktúru."_w;
    body += "</p>\n";
  }
  return Layout("Elektronické faktúry"_w, body, &account);
}

std::string TPageBuilder::InvoiceData(const TAccount& account) const {
  std::string body = "<script type=\"text/javascript\">\nvar data_invoices = [";
  if (account.Invoices) {
    bool first = true;
    for (const auto& inv : account.Invoices->Entries) {
      if (!first) body += ",";
      body += InvoiceEntry(inv);
      first = false;
    }
  }
  body += "];\nrenderInvoices(data_invoices);\n</script>\n<table id=\"invoiceTable\"></table>\n";
  return Layout("Posledné faktúry"_w, body, &account);
}

std::string TPageBuilder::Fast(const TAccount& account, bool serialRejected) const {
  std::string body;
  if (serialRejected || !account.DataDevice) {
    body += "<div class=\"error\">";
    body += "Zadané číslo nie je korektné."_w;
    body += "</div>\n<form name=\"snForm\" method=\"post\" action=\"" +
            Attr(pa::kHome, pa::kFastQuery) + "\">\n";
    body += "<label for=\"sn\">";
    body += "Výrobné číslo zariadenia (SN)"_w;
    body +=
        "</label> <input type=\"text\" id=\"sn\" name=\"id\">\n"
        "<input type=\"image\" name=\"imageField\" src=\"/img/zobrazit.gif\" width=\"64\" "
        "height=\"19\">\n</form>\n";
    return Layout("Rýchly internet"_w, body, &account);
  }
  const auto& d = *account.DataDevice;
  body += "<table class=\"info\">\n<tbody>\n<tr><td class=\"label\">";
  body += "Výrobné číslo zariadenia (SN)"_w;
  body += "</td><td class=\"value\">" + d.SN + "</td></tr>\n<tr><td class=\"label\">";
  body += "Stav spotreby ku"_w;
  body += "</td><td class=\"value\">" + d.Date + "</td></tr>\n</tbody>\n</table>\n";
  body +=
      "<table class=\"usage\" cellspacing=\"0\">\n<tbody>\n<tr><th>Popis</th><th>Spotreba "
      "[MB]</th></tr>\n";
  body += "<tr><td><div class=\"label\">";
  body += "Voľné MB"_w;
  body += "</div></td><td><span class=\"num\">" + d.FreeMB + "</span></td></tr>\n";
  body += "<tr><td><div class=\"label\">";
  body += "MB nad voľné"_w;
  body += "</div></td><td><span class=\"num\">" + d.OverMB + "</span></td></tr>\n";
  body += "</tbody>\n</table>\n";
  return Layout("Rýchly internet"_w, body, &account);
}

std::string TPageBuilder::Refresh(std::string_view target) const {
  std::string s = "<html><head>\n";
  if (Charset_ == TPageCharset::Cp1250)
    s += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">\n";
  else if (Charset_ == TPageCharset::Utf8)
    s += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
  s += "<meta http-equiv=\"refresh\" content=\"0;url=" + std::string(target) + "\" />\n";
  s += "</head><body><p>";
  s += "Čakajte, prosím ..."_w;
  s += "</p></body></html>\n";
  return s;
}

std::string TPageBuilder::Error(int status) const {
  std::string body = "<div class=\"error\">";
  body += "Služba je dočasne nedostupná. Skúste to, prosím, neskôr."_w;
  body += " (" + std::to_string(status) + ")</div>\n";
  return Layout("Chyba"_w, body, nullptr);
}

std::string TPageBuilder::NotFound() const {
  std::string body = "<div class=\"error\">";
  body += "Požadovaná stránka neexistuje."_w;
  body += "</div>\n";
  return Layout("Stránka nenájdená"_w, body, nullptr);
}

}  // namespace orvena
