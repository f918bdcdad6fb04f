// Statement rows as orvena-cli prints them: ROW objects with their figures for JSON, and
// tab-separated lines for tsv. Rows are Windows-1250; everything written is UTF-8.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "session/copy_text.h"
#include "session/session_host.h"
#include "session/statements.h"

namespace orvena::cli {

using TJson = nlohmann::ordered_json;

// A usage or data-device row: {"caption", "values", "quantity"}, where quantity is
// {"value": number|null, "unit": text|null, "unlimited": bool} when the row's value reads as
// a quantity, else null; the row "Stav spotreby ku" also has "date", its value in ISO 8601.
TJson UsageRowToJson(const TViewRow& row);
TJson UsageRowsToJson(const std::vector<TViewRow>& rows);
TJson UsageRowsToJson(const TUsageTable& table);

// Invoice rows: {"caption", "values"} plus the figures of the entry each row shows (period,
// amount, amount_due, issued, due, variable_symbol, currency). `entries` holds one entry per
// row, in row order; without them (or with a count that does not match) the figures are null.
TJson InvoiceRowsToJson(const std::vector<TViewRow>& rows,
                        const std::vector<TInvoiceEntry>* entries);

// A Windows-1250 text as a JSON string (UTF-8); nullopt gives null.
TJson TextToJson(const std::optional<std::string>& text);

// "15.12.2026 06:00" -> "2026-12-15T06:00", "15.12.2026" -> "2026-12-15"; "" when the text is
// no such date.
std::string IsoDateTime(std::string_view text);

// The rows as tab-separated lines ending in "\n": the column captions first for the invoices,
// then one line per row (its caption without trailing blanks, then its values).
void WriteTsvRows(std::ostream& out, TStatementView view, const std::vector<TViewRow>& rows);

// One block of `download --format tsv`: "# " + heading, the rows, one empty line. heading is
// Windows-1250 (the tab caption, with " - " + contract for a usage contract).
void WriteTsvBlock(std::ostream& out, std::string_view heading, TStatementView view,
                   const std::vector<TViewRow>& rows);

}  // namespace orvena::cli
