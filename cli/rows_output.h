// Statement rows as orvena-cli prints them: ROW objects for JSON, copy-text blocks for tsv.
// Rows are Windows-1250; everything written is UTF-8.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "session/copy_text.h"
#include "session/session_host.h"

namespace orvena::cli {

// {"caption": "...", "values": ["...", ...]}
nlohmann::json RowToJson(const TViewRow& row);
nlohmann::json RowsToJson(const std::vector<TViewRow>& rows);
nlohmann::json RowsToJson(const TUsageTable& table);

// A Windows-1250 text as a JSON string (UTF-8); nullopt gives null.
nlohmann::json TextToJson(const std::optional<std::string>& text);

// The copy text of the list with "\n" line ends, converted to UTF-8, ending in "\n" unless
// it is empty.
void WriteCopyText(std::ostream& out, TStatementView view, const std::vector<TViewRow>& rows);

// One block of `download --format tsv`: "# " + heading, the copy text, one empty line.
// heading is Windows-1250 (the tab caption, with " - " + contract for a usage contract).
void WriteTsvBlock(std::ostream& out, std::string_view heading, TStatementView view,
                   const std::vector<TViewRow>& rows);

}  // namespace orvena::cli
