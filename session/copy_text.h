// The tab-separated text that "Kopírovať všetko" puts on the clipboard for a statement list.
// Shared by the window and orvena-cli; Windows-1250 in and out.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "session/invoice_parser.h"
#include "session/session_host.h"

namespace orvena {

// One row of a statement list view: its caption and its sub-item texts in column order.
struct TViewRow {
  std::string Caption;
  std::vector<std::string> SubItems;
};

std::vector<TViewRow> ToViewRows(const TUsageTable& table);
std::vector<TViewRow> ToViewRows(const std::vector<TInvoiceRow>& rows);

// The caption of the statement's tab ("Minúty, SMS/MMS a Dáta", "Rýchly internet", "Faktúry").
std::string_view TabCaption(TStatementView view);

// The six column captions of lvFaktury.
const std::array<std::string_view, 6>& InvoiceColumnCaptions();
// The same captions as one line, separated by tabs, without a line end.
std::string InvoiceCaptionLine();

// The copied text of a list: for the invoices a caption line and a line of 101 hyphens first,
// then one line per row (caption, then a tab before each sub-item). Lines are separated by
// lineEnd; nothing follows the last row. Empty for a usage or fast list without rows.
std::string CopyText(TStatementView view, const std::vector<TViewRow>& rows,
                     std::string_view lineEnd = "\r\n");

}  // namespace orvena
