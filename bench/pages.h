// Generated portal pages of a chosen size, realistic and hostile, in Windows-1250: the pages of
// the parser benchmarks, and of the tests that compare the parsers with the patterns they
// replace.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/text.h"

namespace orvena::bench {

enum class TPage {
  Usage,             // a usage page: phone number, date, a long table of cells
  Contracts,         // a usage page with a contract selector and the customer identifier
  Fast,              // a fast-internet page: a long table, the two figures at its end
  Invoices,          // an invoices data page: many entries in euro and in koruna
  Charset,           // an ordinary page declaring its character set in its head
  Refresh,           // an ordinary page with head meta tags and no refresh
  NoMarkup,          // text without a single "<"
  UnmatchedCells,    // the usage region full of "<td" that never close
  LongSelection,     // one <option> tag whose value is many "CONTRACT", then selected="..."
  LongOptions,       // one <option> tag whose value is many "CONTRACT", not selected
  LongCustomer,      // one value="..." of many "CUSTOMER-" that never closes
  LongRefresh,       // one <meta> tag of many http-equiv="refresh" and no content
  UnterminatedMetas  // many "<meta" tags of a refresh without its target, never closed
};

inline const char* PageName(TPage page) {
  switch (page) {
    case TPage::Usage:
      return "usage";
    case TPage::Contracts:
      return "contracts";
    case TPage::Fast:
      return "fast";
    case TPage::Invoices:
      return "invoices";
    case TPage::Charset:
      return "charset";
    case TPage::Refresh:
      return "refresh";
    case TPage::NoMarkup:
      return "no-markup";
    case TPage::UnmatchedCells:
      return "unmatched-td";
    case TPage::LongSelection:
      return "long-tag-selection";
    case TPage::LongOptions:
      return "long-tag-options";
    case TPage::LongCustomer:
      return "long-tag-customer";
    case TPage::LongRefresh:
      return "long-tag-refresh";
    case TPage::UnterminatedMetas:
      return "unterminated-metas";
  }
  return "?";
}

namespace pages_detail {

// The page texts in Windows-1250, named: clang 14 crashes printing a temporary made from a
// "..."_w literal.
constexpr std::string_view kMinutesCaption = "Voľné minúty do všetkých sietí "_w;
constexpr std::string_view kSmsCaption = "Voľné SMS "_w;
constexpr std::string_view kInvoiceName = "Faktúra "_w;
constexpr std::string_view kPhoneCaption = "Stav spotreby pre telefónne číslo"_w;
constexpr std::string_view kDateCaption = "Stav spotreby ku"_w;
constexpr std::string_view kFreeMbCaption = "Voľné MB"_w;
constexpr std::string_view kExtraMbCaption = "MB nad voľné"_w;
constexpr std::string_view kNoMarkupLine = "Stav spotreby ku 15.12.2026: value=\"x\" 'CONTRACT' "_w;

// Appends `unit(i)` for i = 0, 1, ... until the page is at least `size` bytes without `tail`.
template <typename TUnit>
std::string Fill(std::string page, std::size_t size, std::string_view tail, TUnit unit) {
  page.reserve(size + 256);
  for (std::size_t i = 0; page.size() + tail.size() < size; ++i) page += unit(i);
  page += tail;
  return page;
}

inline std::string UsageRow(std::size_t i) {
  if (i % 10 == 0) return "<tr><th>Skupina " + std::to_string(i) + "</th><th>Zostatok</th></tr>\n";
  if (i % 2 == 0)
    return "<tr><td>" + std::string(kMinutesCaption) + std::to_string(i) +
           "</td><td><div class=\"num\">" + std::to_string(i * 7 % 1000) + " min</div></td></tr>\n";
  return "<tr><td class=\"c\">  " + std::string(kSmsCaption) + std::to_string(i) + " </td><td>" +
         std::to_string(i % 300) + "</td></tr>\n";
}

inline std::string InvoiceEntry(std::size_t i) {
  const std::string n = std::to_string(i);
  return std::string(i == 0 ? "" : ",") + "[" + n + ",4711,'" + std::string(kInvoiceName) +
         std::to_string(i % 12 + 1) + "/2026','" + std::to_string(2026000000 + i % 1000000) + "'," +
         std::to_string(i % 500) + "." + std::to_string(i % 10) + "," +
         (i % 3 == 0 ? "0" : "31.9") + ",20261116,202611,20261130,'" +
         (i % 4 == 0 ? "SKK" : "EUR") + "']";
}

constexpr std::string_view kHead =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html lang=\"sk\">\n"
    "<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">\n"
    "<meta name=\"robots\" content=\"noindex\">\n<title>Moje Orvena</title>\n"
    "<link rel=\"stylesheet\" href=\"/css/selfcare.css\">\n</head>\n<body>\n";

}  // namespace pages_detail

// A page of the given kind, at least `size` bytes long (a few bytes more at most).
inline std::string MakePage(TPage kind, std::size_t size) {
  using namespace pages_detail;
  const std::string head(kHead);
  const std::string info =
      "<table class=\"info\"><tbody>\n<tr><td class=\"label\">" + std::string(kPhoneCaption) +
      "</td><td class=\"value\">0905123456</td></tr>\n<tr><td class=\"label\">" +
      std::string(kDateCaption) +
      "</td><td class=\"value\">15.12.2026 06:00</td></tr>\n</tbody></table>\n";
  const std::string usageTail = "</tbody></table>\n</form>\n</body>\n</html>\n";
  switch (kind) {
    case TPage::Usage:
      return Fill(head + "<form name=\"usage\" method=\"post\" action=\"/portal/dt\">\n" + info +
                      "<table class=\"usage\"><tbody>\n",
                  size, usageTail, UsageRow);
    case TPage::Contracts: {
      std::string top = head + "<form name=\"usage\" method=\"post\" action=\"/portal/dt\">\n" +
                        "<input type=\"hidden\" name=\"hierarchyDN\" "
                        "value=\"cn=CUSTOMER-4711,ou=customers,o=orvena\">\n" +
                        "<table class=\"info\"><tbody>\n<tr><td class=\"label\">" +
                        std::string(kPhoneCaption) +
                        "</td><td class=\"value\"><select name=\"contractID\">";
      for (int c = 0; c < 3; ++c)
        top += "<option value=\"cn=CONTRACT-9051" + std::to_string(c) + ",ou=contracts,o=orvena\"" +
               (c == 1 ? " selected=\"selected\"" : "") + ">090512345" + std::to_string(c) +
               "</option>";
      top += "</select></td></tr>\n<tr><td class=\"label\">" + std::string(kDateCaption) +
             "</td><td class=\"value\">15.12.2026 06:00</td></tr>\n</tbody></table>\n"
             "<table class=\"usage\"><tbody>\n";
      return Fill(top, size, usageTail, UsageRow);
    }
    case TPage::Fast:
      return Fill(head + info + "<table class=\"usage\"><tbody>\n", size,
                  "<tr><th>Popis</th><th>Spotreba [MB]</th></tr>\n<tr><td><div class=\"l\">" +
                      std::string(kFreeMbCaption) +
                      "</div></td><td><span class=\"v\">1536.25</span></td></tr>\n"
                      "<tr><td><div class=\"l\">" +
                      std::string(kExtraMbCaption) +
                      "</div></td><td><span class=\"v\">0</span></td></tr>\n" + usageTail,
                  UsageRow);
    case TPage::Invoices:
      return Fill(head + "<script type=\"text/javascript\">\nvar data_invoices = [", size,
                  "];\nrenderInvoices(data_invoices);\n</script>\n</body>\n</html>\n",
                  InvoiceEntry);
    case TPage::Charset:
    case TPage::Refresh:
      return Fill(head + "<div id=\"content\">\n<table>\n", size,
                  "</table>\n</div>\n</body>\n</html>\n", UsageRow);
    case TPage::NoMarkup:
      return Fill({}, size, {}, [](std::size_t i) {
        return std::string(kNoMarkupLine) + std::to_string(i) + " [1,2,'a'] charset-free text;\n";
      });
    case TPage::UnmatchedCells:
      return Fill("<form><table><tbody><tr><td>" + std::string(kDateCaption) +
                      "</td><td>1.1.2010</td></tr><tbody>",
                  size, "</form>", [](std::size_t) { return std::string("<td x"); });
    case TPage::LongSelection:
      return Fill("<select name=\"contractID\"><option value=\"x", size,
                  "\" selected=\"selected\">x</option></select>",
                  [](std::size_t) { return std::string("CONTRACT"); });
    case TPage::LongOptions:
      return Fill("<select name=\"contractID\"><option value=\"x", size, "\">x</option></select>",
                  [](std::size_t) { return std::string("CONTRACT"); });
    case TPage::LongCustomer:
      return Fill("<input type=\"hidden\" name=\"hierarchyDN\" value=\"x", size, "",
                  [](std::size_t) { return std::string("CUSTOMER-"); });
    case TPage::LongRefresh:
      return Fill("<html><head><meta ", size, "></head></html>",
                  [](std::size_t) { return std::string("http-equiv=\"refresh\" "); });
    case TPage::UnterminatedMetas:
      return Fill("<html><head>", size, "></head></html>", [](std::size_t) {
        return std::string("<meta content=\"x\" http-equiv=\"refresh\" ");
      });
  }
  return {};
}

}  // namespace orvena::bench
