/*
 * Turns the JSON text of a scenario into a TScenario, or into one error message that says where
 * the problem lies. LoadScenario reads the file's bytes and hands them to ParseScenario, which
 * parses the JSON and gives the root to ReadScenario; from there one reader per object type
 * descends, each receiving its JSON value and the path that led to it. A reader that finds a
 * problem throws, and ParseScenario catches it, so a caller gets a complete scenario or none. Text
 * for pages is converted to Windows-1250 on the way in, while feed text stays UTF-8.
 */
#include "portal/scenario.h"

#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/text.h"

namespace orvena {

namespace {

using nlohmann::json;

// Thrown inside this file only; ParseScenario turns it into TScenarioResult::Error.
struct TScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Being [[noreturn]], it lets callers use a value straight after the check and lets NumberText end
// without a return. The message reads like "accounts[0].sms: must be an object".
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw TScenarioError(where + ": " + what);
}

// Refuses keys that the format does not know, so that a misspelt key is not silently ignored.
void CheckKeys(const json& obj, const std::string& where,
               std::initializer_list<const char*> known) {
  // Has to come first: items() also walks arrays, with the indexes as keys. Readers call CheckKeys
  // before they look up members, so their later find calls can rely on having an object.
  if (!obj.is_object()) Fail(where, "must be an object");
  for (const auto& [key, value] : obj.items()) {
    bool ok = false;
    for (const char* k : known) ok = ok || key == k;
    if (!ok) Fail(where, "unknown key \"" + key + "\"");
  }
}

std::string Path(const std::string& where, const std::string& key) {
  return where + "." + key;
}
// Indexes count from 0 and the overloads nest: Path(Path("accounts", 1), "userName") gives
// "accounts[1].userName".
std::string Path(const std::string& where, std::size_t index) {
  return where + "[" + std::to_string(index) + "]";
}

// A required or optional UTF-8 string member.
std::optional<std::string> OptString(const json& obj, const std::string& where, const char* key) {
  auto it = obj.find(key);
  // An explicit null counts as absent here, so ReqString reports it as missing. OptBool, OptInt
  // and NumberText differ: they refuse null as a wrong type.
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) Fail(Path(where, key), "must be a string");
  return it->get<std::string>();
}

// Only presence is checked; an empty string passes. A caller that needs text must test for that
// itself, as ReadAccount does for userName.
std::string ReqString(const json& obj, const std::string& where, const char* key) {
  auto value = OptString(obj, where, key);
  if (!value) Fail(where, std::string("missing \"") + key + "\"");
  return *value;
}

// Text that goes into pages: written in UTF-8 in the file, served from Windows-1250.
std::string PageText(const std::string& utf8) {
  return Utf8ToCp1250(utf8);
}

std::optional<std::string> OptPageText(const json& obj, const std::string& where, const char* key) {
  auto value = OptString(obj, where, key);
  if (!value) return std::nullopt;
  return PageText(*value);
}

bool OptBool(const json& obj, const std::string& where, const char* key, bool fallback) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if (!it->is_boolean()) Fail(Path(where, key), "must be true or false");
  return it->get<bool>();
}

// Both bounds are inclusive, and an absent key gives nullopt so that the caller picks the default.
// The default itself is not range-checked, which lets callers use 0 for "not given" even where the
// minimum is 1.
std::optional<long long> OptInt(const json& obj, const std::string& where, const char* key,
                                long long min, long long max) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  // A number written with a fraction, even 5.0, is stored by the JSON library as floating point
  // and is refused here.
  if (!it->is_number_integer()) Fail(Path(where, key), "must be a whole number");
  const auto v = it->get<long long>();
  if (v < min || v > max)
    Fail(Path(where, key), "must be from " + std::to_string(min) + " to " + std::to_string(max));
  return v;
}

// A number or a string, kept as the text that will appear in a page.
std::string NumberText(const json& obj, const std::string& where, const char* key,
                       const std::string& fallback) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if (it->is_string()) return PageText(it->get<std::string>());
  // The number is written out again from its parsed value, so 12.50 in the file becomes "12.5". A
  // scenario that needs the trailing zero has to give the value as a string.
  if (it->is_number()) return it->dump();
  Fail(Path(where, key), "must be a number or a string");
}

// A fall per day: a non-negative number, written as a JSON number or a string.
std::optional<double> OptFall(const json& obj, const std::string& where, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  // Starts out of range so that a value of another type, or a string std::stod cannot read, falls
  // through to the single check below.
  double value = -1;
  if (it->is_number()) {
    value = it->get<double>();
  } else if (it->is_string()) {
    try {
      value = std::stod(it->get<std::string>());
    } catch (const std::exception&) {
    }
  }
  // Written as a negated >= because NaN, which std::stod yields for "nan", compares false with
  // everything; value < 0 would let it through.
  if (!(value >= 0)) Fail(Path(where, key), "must be a number from 0 up");
  return value;
}

// An empty object is valid and differs from leaving the key out: the check then exists but has no
// code, and a wrong code is answered with Marker.
TCodeCheck ReadCodeCheck(const json& obj, const std::string& where) {
  CheckKeys(obj, where, {"code", "wrong"});
  TCodeCheck check;
  check.Code = OptPageText(obj, where, "code");
  const auto wrong = OptString(obj, where, "wrong").value_or("marker");
  if (wrong == "marker")
    check.Wrong = TWrongCodeAnswer::Marker;
  else if (wrong == "plain")
    check.Wrong = TWrongCodeAnswer::Plain;
  else
    Fail(Path(where, "wrong"), "must be \"marker\" or \"plain\", not \"" + wrong + "\"");
  return check;
}

TUsageCell ReadCell(const json& cell, const std::string& where) {
  TUsageCell out;
  // A bare string is shorthand for a plain td cell: no heading, no div and no fall per day.
  if (cell.is_string()) {
    out.Text = PageText(cell.get<std::string>());
    return out;
  }
  CheckKeys(cell, where, {"td", "th", "div", "raw", "fallsBy"});
  // Counts keys, not usable values: {"th": "A", "raw": "x"} gives 2 and is refused, while {"td":
  // null} gives 1 and fails later in ReqString as missing.
  const int kinds = int(cell.contains("td")) + int(cell.contains("th")) + int(cell.contains("raw"));
  if (kinds != 1) Fail(where, "needs exactly one of \"td\", \"th\" and \"raw\"");
  if (cell.contains("raw")) {
    if (cell.contains("div") || cell.contains("fallsBy"))
      Fail(where, "\"div\" and \"fallsBy\" do not go with \"raw\"");
    out.Raw = PageText(ReqString(cell, where, "raw"));
    return out;
  }
  // With raw dealt with and exactly one kind present, a cell without "th" must have "td", so this
  // flag also picks the key to read.
  out.Heading = cell.contains("th");
  out.Text = PageText(ReqString(cell, where, out.Heading ? "th" : "td"));
  out.Div = OptBool(cell, where, "div", false);
  out.FallsBy = OptFall(cell, where, "fallsBy");
  return out;
}

TContract ReadContract(const json& obj, const std::string& where) {
  CheckKeys(obj, where, {"id", "number", "date", "rows"});
  TContract c;
  // Read before the id because the default id is built from it: number "123" gives
  // "cn=CONTRACT-123,ou=contracts,o=orvena".
  c.Number = PageText(ReqString(obj, where, "number"));
  c.Id =
      OptPageText(obj, where, "id").value_or("cn=CONTRACT-" + c.Number + ",ou=contracts,o=orvena");
  c.Date = OptPageText(obj, where, "date").value_or("15.12.2026 06:00");
  if (auto it = obj.find("rows"); it != obj.end()) {
    if (!it->is_array()) Fail(Path(where, "rows"), "must be an array of rows");
    for (std::size_t r = 0; r < it->size(); ++r) {
      // Names the row for errors, and each cell adds its own index, as in
      // "accounts[0].contracts[1].rows[2][0]". Rows need not have equal lengths.
      const auto rowWhere = Path(Path(where, "rows"), r);
      const auto& row = (*it)[r];
      if (!row.is_array()) Fail(rowWhere, "must be an array of cells");
      std::vector<TUsageCell> cells;
      for (std::size_t k = 0; k < row.size(); ++k)
        cells.push_back(ReadCell(row[k], Path(rowWhere, k)));
      c.Rows.push_back(std::move(cells));
    }
  }
  return c;
}

TInvoice ReadInvoice(const json& obj, const std::string& where) {
  // Handled first because a raw entry has none of the fields required below. Allowing only "raw"
  // here makes a mix of raw and generated fields fail as an unknown key.
  if (obj.is_object() && obj.contains("raw")) {
    CheckKeys(obj, where, {"raw"});
    TInvoice inv;
    inv.Raw = PageText(ReqString(obj, where, "raw"));
    return inv;
  }
  CheckKeys(obj, where,
            {"invoiceId", "accountId", "title", "variableSymbol", "amount", "amountDue", "issued",
             "period", "dueDate", "currency"});
  TInvoice inv;
  inv.InvoiceId = NumberText(obj, where, "invoiceId", "1");
  inv.AccountId = NumberText(obj, where, "accountId", "1");
  inv.Title = OptPageText(obj, where, "title").value_or("");
  inv.VariableSymbol = NumberText(obj, where, "variableSymbol", "");
  // The empty fallback stands for a missing key, so an explicit "" is refused with the same
  // message. Amount, issued and dueDate follow the same pattern.
  if (inv.VariableSymbol.empty()) Fail(where, "missing \"variableSymbol\"");
  inv.Amount = NumberText(obj, where, "amount", "");
  if (inv.Amount.empty()) Fail(where, "missing \"amount\"");
  inv.AmountDue = NumberText(obj, where, "amountDue", "0");
  inv.Issued = NumberText(obj, where, "issued", "");
  if (inv.Issued.empty()) Fail(where, "missing \"issued\"");
  inv.Period = NumberText(obj, where, "period", "1");
  inv.DueDate = NumberText(obj, where, "dueDate", "");
  if (inv.DueDate.empty()) Fail(where, "missing \"dueDate\"");
  inv.Currency = OptPageText(obj, where, "currency").value_or("EUR");
  return inv;
}

TAccount ReadAccount(const json& obj, const std::string& where, std::size_t index) {
  CheckKeys(obj, where,
            {"userName", "password", "sms", "webPID", "id", "statementsNeedCheck", "customer",
             "selector", "selected", "contracts", "invoices", "dataDevice", "series"});
  TAccount a;
  a.UserName = PageText(ReqString(obj, where, "userName"));
  if (a.UserName.empty()) Fail(Path(where, "userName"), "must not be empty");
  a.Password = PageText(ReqString(obj, where, "password"));
  // The contains test is needed: operator[] on a const JSON object must not be given an absent
  // key. Without the key the optional stays empty, meaning the account has no such check.
  if (obj.contains("sms")) a.Sms = ReadCodeCheck(obj["sms"], Path(where, "sms"));
  if (obj.contains("webPID")) a.WebPID = ReadCodeCheck(obj["webPID"], Path(where, "webPID"));
  if (obj.contains("id")) a.ID = ReadCodeCheck(obj["id"], Path(where, "id"));
  a.StatementsNeedCheck = OptBool(obj, where, "statementsNeedCheck", true);
  // The position in the accounts array keeps default customers distinct: index 0 gives
  // CUSTOMER-100200 and index 2 gives CUSTOMER-100202.
  a.CustomerDN = OptPageText(obj, where, "customer")
                     .value_or("cn=CUSTOMER-" + std::to_string(100200 + index) + ",o=orvena");
  if (auto it = obj.find("contracts"); it != obj.end()) {
    if (!it->is_array()) Fail(Path(where, "contracts"), "must be an array");
    for (std::size_t i = 0; i < it->size(); ++i)
      a.Contracts.push_back(ReadContract((*it)[i], Path(Path(where, "contracts"), i)));
  }
  // Must follow the reading of the contracts, since the default depends on their number: one
  // contract gives no selector, two give one. The file can override this either way.
  a.Selector = OptBool(obj, where, "selector", a.Contracts.size() > 1);
  const auto selected = OptInt(obj, where, "selected", 0, 1000).value_or(0);
  // With two contracts 0 and 1 are accepted, and 2 fails as "names contract 2 of 2". An account
  // without contracts skips the test, as even the default 0 would fail it.
  if (!a.Contracts.empty() && static_cast<std::size_t>(selected) >= a.Contracts.size())
    Fail(Path(where, "selected"), "names contract " + std::to_string(selected) + " of " +
                                      std::to_string(a.Contracts.size()) + " (counted from 0)");
  a.Selected = static_cast<std::size_t>(selected);
  if (auto it = obj.find("invoices"); it != obj.end()) {
    const auto iw = Path(where, "invoices");
    CheckKeys(*it, iw, {"rootnode", "entries"});
    TInvoices inv;
    inv.RootNode = PageText(ReqString(*it, iw, "rootnode"));
    if (auto e = it->find("entries"); e != it->end()) {
      if (!e->is_array()) Fail(Path(iw, "entries"), "must be an array");
      for (std::size_t i = 0; i < e->size(); ++i)
        inv.Entries.push_back(ReadInvoice((*e)[i], Path(Path(iw, "entries"), i)));
    }
    // Set even when "entries" is absent, so an account with an empty invoice list stays distinct
    // from one with no invoices at all.
    a.Invoices = std::move(inv);
  }
  if (auto it = obj.find("dataDevice"); it != obj.end()) {
    const auto dw = Path(where, "dataDevice");
    CheckKeys(*it, dw, {"sn", "date", "freeMB", "overMB", "freeMBFallsBy"});
    TDataDevice d;
    d.SN = PageText(ReqString(*it, dw, "sn"));
    d.Date = OptPageText(*it, dw, "date").value_or("15.12.2026 06:00");
    d.FreeMB = NumberText(*it, dw, "freeMB", "0");
    d.OverMB = NumberText(*it, dw, "overMB", "0");
    d.FreeMBFallsBy = OptFall(*it, dw, "freeMBFallsBy");
    a.DataDevice = std::move(d);
  }
  if (auto it = obj.find("series"); it != obj.end()) {
    const auto sw = Path(where, "series");
    CheckKeys(*it, sw, {"stepDays"});
    // An empty "series" object turns the series on with a step of one day; leaving the key out
    // keeps the optional empty, which means no series.
    a.SeriesStepDays = static_cast<int>(OptInt(*it, sw, "stepDays", 1, 366).value_or(1));
  }
  return a;
}

TFeed ReadFeed(const json& obj, const std::string& where) {
  TFeed f;
  if (obj.is_object() && obj.contains("raw")) {
    CheckKeys(obj, where, {"raw"});
    // Feed strings skip PageText on purpose: they are kept in UTF-8, unlike the text of the
    // accounts.
    f.Raw = ReqString(obj, where, "raw");
    return f;
  }
  CheckKeys(obj, where, {"name", "id", "version", "url"});
  f.Name = OptString(obj, where, "name");
  auto it = obj.find("id");
  if (it == obj.end()) Fail(where, "missing \"id\"");
  // A string is taken by value because dump() would put quotes round it; a number such as 7
  // becomes "7".
  f.Id = it->is_string() ? it->get<std::string>() : it->dump();
  f.Version = OptString(obj, where, "version").value_or("");
  f.Url = OptString(obj, where, "url").value_or("");
  return f;
}

TFault ReadFault(const json& obj, const std::string& where) {
  CheckKeys(obj, where,
            {"page", "times", "status", "delayMs", "slowBody", "drop", "refresh", "redirectLoop",
             "padBytes", "truncateBody"});
  TFault f;
  const auto page = ReqString(obj, where, "page");
  const auto parsed = PortalPageFromName(page);
  if (!parsed) Fail(Path(where, "page"), "unknown page \"" + page + "\"");
  f.Page = *parsed;
  // Stays unset when absent, which means the fault applies to every request, so no number has to
  // stand for "always".
  if (auto t = OptInt(obj, where, "times", 1, 1000000)) f.Times = static_cast<int>(*t);
  f.Status = static_cast<int>(OptInt(obj, where, "status", 100, 599).value_or(0));
  f.DelayMs = static_cast<int>(OptInt(obj, where, "delayMs", 0, 600000).value_or(0));
  if (auto it = obj.find("slowBody"); it != obj.end()) {
    const auto sw = Path(where, "slowBody");
    CheckKeys(*it, sw, {"chunkBytes", "intervalMs"});
    // The minimum of 1 and the default of 64 keep ChunkBytes non-zero whenever "slowBody" is
    // given, even as {}. The no-fault test below relies on that.
    f.ChunkBytes = static_cast<int>(OptInt(*it, sw, "chunkBytes", 1, 1 << 20).value_or(64));
    f.ChunkIntervalMs = static_cast<int>(OptInt(*it, sw, "intervalMs", 0, 600000).value_or(100));
  }
  f.Drop = OptBool(obj, where, "drop", false);
  f.RedirectLoop = OptBool(obj, where, "redirectLoop", false);
  if (auto r = OptString(obj, where, "refresh")) {
    if (*r == "absolute")
      f.Refresh = TRefreshFault::Absolute;
    else if (*r == "relative")
      f.Refresh = TRefreshFault::Relative;
    else if (*r == "endless")
      f.Refresh = TRefreshFault::Endless;
    else
      Fail(Path(where, "refresh"),
           "must be \"absolute\", \"relative\" or \"endless\", not \"" + *r + "\"");
  }
  // The upper limit is 4294967296 bytes (4 GiB), too large for a 32-bit int, hence the LL and the
  // long long field. Zero is left to mean no padding.
  f.PadBytes = OptInt(obj, where, "padBytes", 1, 4LL << 30).value_or(0);
  // 0 means no truncation and 100 would send the whole body, so neither can be asked for.
  f.TruncatePercent = static_cast<int>(OptInt(obj, where, "truncateBody", 1, 99).value_or(0));
  // Judges values, not keys: {"page": "home", "delayMs": 0} or "drop": false alone is refused, and
  // so is an entry with only "times". A new kind of fault must be added to this condition, or an
  // entry using it alone would be rejected. Several faults in one entry are allowed.
  if (f.Status == 0 && f.DelayMs == 0 && f.ChunkBytes == 0 && !f.Drop && !f.RedirectLoop &&
      f.Refresh == TRefreshFault::None && f.PadBytes == 0 && f.TruncatePercent == 0)
    Fail(where,
         "says no fault (give status, delayMs, slowBody, drop, refresh, redirectLoop, padBytes "
         "or truncateBody)");
  return f;
}

TScenario ReadScenario(const json& root) {
  const std::string where = "scenario";
  // No key is required, so {} yields a scenario with the default charset and encoding, no
  // accounts, no feed and no faults.
  CheckKeys(root, where, {"description", "charset", "encoding", "accounts", "feed", "faults"});
  TScenario s;
  if (auto c = OptString(root, where, "charset")) {
    if (*c == "windows-1250")
      s.Charset = TPageCharset::Cp1250;
    else if (*c == "utf-8")
      s.Charset = TPageCharset::Utf8;
    else if (*c == "none")
      s.Charset = TPageCharset::Undeclared;
    else
      Fail("charset", "must be \"windows-1250\", \"utf-8\" or \"none\", not \"" + *c + "\"");
  }
  if (auto e = OptString(root, where, "encoding")) {
    if (*e == "auto")
      s.Encoding = TEncodingPolicy::Auto;
    else if (*e == "gzip")
      s.Encoding = TEncodingPolicy::Gzip;
    else if (*e == "deflate")
      s.Encoding = TEncodingPolicy::Deflate;
    else if (*e == "identity")
      s.Encoding = TEncodingPolicy::Identity;
    else
      Fail("encoding",
           "must be \"auto\", \"gzip\", \"deflate\" or \"identity\", not \"" + *e + "\"");
  }
  std::set<std::string> names;
  if (auto it = root.find("accounts"); it != root.end()) {
    if (!it->is_array()) Fail("accounts", "must be an array");
    for (std::size_t i = 0; i < it->size(); ++i) {
      s.Accounts.push_back(ReadAccount((*it)[i], Path("accounts", i), i));
      // insert reports false in second when the name is already there. Names are compared after
      // conversion and byte for byte, so "Anna" and "anna" are two accounts. The error points at
      // the later one.
      if (!names.insert(s.Accounts.back().UserName).second)
        Fail(Path(Path("accounts", i), "userName"), "repeats an earlier account");
    }
  }
  // A null feed is the same as no feed, whereas null for "accounts" or "faults" fails the array
  // test.
  if (auto it = root.find("feed"); it != root.end() && !it->is_null())
    s.Feed = ReadFeed(*it, "feed");
  if (auto it = root.find("faults"); it != root.end()) {
    if (!it->is_array()) Fail("faults", "must be an array");
    for (std::size_t i = 0; i < it->size(); ++i)
      s.Faults.push_back(ReadFault((*it)[i], Path("faults", i)));
  }
  return s;
}

}  // namespace

// The match is exact and case-sensitive: "webPID" is found, "webpid" is not, and ReadFault turns
// the nullopt into an error. A page added to TPortalPage needs a row here before a scenario can
// name it.
std::optional<TPortalPage> PortalPageFromName(std::string_view name) {
  static constexpr std::pair<std::string_view, TPortalPage> kNames[] = {
      {"signIn", TPortalPage::SignIn},     {"login", TPortalPage::Login},
      {"sms", TPortalPage::Sms},           {"home", TPortalPage::Home},
      {"usage", TPortalPage::Usage},       {"contract", TPortalPage::Contract},
      {"webPID", TPortalPage::WebPID},     {"id", TPortalPage::ID},
      {"invoices", TPortalPage::Invoices}, {"invoiceData", TPortalPage::InvoiceData},
      {"fast", TPortalPage::Fast},         {"logout", TPortalPage::Logout},
      {"feed", TPortalPage::Feed},
  };
  for (const auto& [n, page] : kNames)
    if (n == name) return page;
  return std::nullopt;
}

TScenarioResult ParseScenario(std::string_view text) {
  json root;
  // Parsing has its own try block so that a syntax error is told apart from well-formed JSON with
  // wrong content. Empty text also ends here, as it is not valid JSON.
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    return {std::nullopt, std::string("not valid JSON: ") + e.what()};
  }
  try {
    return {ReadScenario(root), {}};
  } catch (const TScenarioError& e) {
    // Whatever ReadScenario had built is discarded when it throws, so Scenario and a non-empty
    // Error are not returned together. The second handler covers errors raised by the JSON library
    // itself.
    return {std::nullopt, e.what()};
  } catch (const json::exception& e) {
    return {std::nullopt, e.what()};
  }
}

TScenarioResult LoadScenario(const std::string& path) {
  // Binary mode keeps the bytes as they are, without newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path + ": cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  auto result = ParseScenario(text.str());
  // Puts the file name before the JSON path, as in "a.json: accounts[0].userName: must not be
  // empty". ParseScenario cannot do this, as it sees only the text.
  if (!result.Scenario) result.Error = path + ": " + result.Error;
  return result;
}

}  // namespace orvena
