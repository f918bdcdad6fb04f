// A scenario file says what the substitute portal serves: the accounts with their codes and
// statements, the update feed, and the faults to inject per address. The server is generic;
// everything a test wants to see comes from here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvena {

// How pages declare and carry their text.
enum class TPageCharset { Cp1250, Utf8, Undeclared };

// Which content encodings the portal uses when the request's Accept-Encoding offers them.
enum class TEncodingPolicy { Auto, Gzip, Deflate, Identity };

// What a wrong code answers: the page with the rejection text, or a page without it.
enum class TWrongCodeAnswer { Marker, Plain };

struct TCodeCheck {
  std::optional<std::string> Code;  // Windows-1250; without one, every code is wrong
  TWrongCodeAnswer Wrong = TWrongCodeAnswer::Marker;
};

struct TUsageCell {
  bool Heading = false;            // th instead of td
  bool Div = false;                // text wrapped in <div class="...">
  std::string Text;                // Windows-1250
  std::optional<std::string> Raw;  // verbatim markup instead of a generated cell
  std::optional<double> FallsBy;   // in a series: how much the number falls per day
};

struct TContract {
  std::string Id;      // the selector's option value; contains "CONTRACT"
  std::string Number;  // shown in the selector, or as the phone number
  std::string Date;    // text after the "as of" label
  std::vector<std::vector<TUsageCell>> Rows;
};

struct TInvoice {
  std::optional<std::string> Raw;  // verbatim array entry instead of a generated one
  std::string InvoiceId, AccountId, Title, VariableSymbol, Amount, AmountDue, Issued, Period,
      DueDate, Currency;
};

struct TInvoices {
  std::string RootNode;
  std::vector<TInvoice> Entries;
};

struct TDataDevice {
  std::string SN, Date, FreeMB, OverMB;
  std::optional<double> FreeMBFallsBy;  // in a series: how much FreeMB falls per day
};

struct TAccount {
  std::string UserName, Password;  // Windows-1250
  std::optional<TCodeCheck> Sms, WebPID, ID;
  // With a webPID or ID field, statements stay hidden until one check has passed.
  bool StatementsNeedCheck = true;
  std::string CustomerDN;
  std::vector<TContract> Contracts;
  std::size_t Selected = 0;
  bool Selector = false;
  std::optional<TInvoices> Invoices;
  std::optional<TDataDevice> DataDevice;
  // Each sign-in is the next day of a series, this many days after the one before.
  std::optional<int> SeriesStepDays;
};

struct TFeed {
  std::optional<std::string> Raw;   // the whole document, sent as it stands
  std::optional<std::string> Name;  // UTF-8; no attribute when absent
  std::string Id, Version, Url;     // UTF-8
};

// The addresses a fault can be put on.
enum class TPortalPage {
  SignIn,       // GET /authentication/login (the bare form)
  Login,        // POST /authentication/login
  Sms,          // POST /authentication/validateSMSCode
  Home,         // GET /portal/dt
  Usage,        // GET usage page
  Contract,     // POST contract usage
  WebPID,       // POST webPID check
  ID,           // POST ID check
  Invoices,     // GET invoices page
  InvoiceData,  // GET /selfcare/ebill/invoices?root=...
  Fast,         // POST fast-internet page
  Logout,       // GET /authentication/logout
  Feed,         // GET /update/orvena.xml (plain HTTP)
};

std::optional<TPortalPage> PortalPageFromName(std::string_view name);

enum class TRefreshFault { None, Absolute, Relative, Endless };

struct TFault {
  TPortalPage Page = TPortalPage::Home;
  std::optional<int> Times;  // applies to the first N requests of the address; always if unset
  int Status = 0;            // answer this HTTP status instead
  int DelayMs = 0;           // wait before answering
  int ChunkBytes = 0;        // send the body in chunks of this size ...
  int ChunkIntervalMs = 0;   // ... with this pause between them
  bool Drop = false;         // close the connection without an answer
  TRefreshFault Refresh = TRefreshFault::None;
  bool RedirectLoop = false;  // 302 to the address itself
  // Spoil the body without replacing the page:
  long long PadBytes = 0;   // blanks appended to the page before it is compressed
  int TruncatePercent = 0;  // only this share of the (compressed) body is sent
};

struct TScenario {
  TPageCharset Charset = TPageCharset::Cp1250;
  TEncodingPolicy Encoding = TEncodingPolicy::Auto;
  std::vector<TAccount> Accounts;
  std::optional<TFeed> Feed;
  std::vector<TFault> Faults;
};

struct TScenarioResult {
  std::optional<TScenario> Scenario;
  std::string Error;  // names the file position or the JSON path of the problem
};

TScenarioResult ParseScenario(std::string_view json);
TScenarioResult LoadScenario(const std::string& path);

}  // namespace orvena
