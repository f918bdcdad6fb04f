// Saved portal pages from tests/data/parsers, delivered as the request worker would.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "net/charset_rule.h"
#include "session/session_host.h"

namespace orvena::test {

inline std::string FixturePath(std::string_view name) {
  return std::string(ORVENA_TEST_DATA) + "/parsers/" + std::string(name);
}

inline std::string LoadPage(std::string_view name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return ApplyCharsetRule(bytes.str());
}

// Readable UTF-8 test text as the Windows-1250 bytes the parsers work on.
inline std::string W(std::string_view utf8) {
  return Utf8ToCp1250(utf8);
}

using TRows = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The table in UTF-8, for readable comparisons.
inline TRows Utf8Rows(const TUsageTable& table) {
  TRows rows;
  for (const auto& row : table)
    rows.emplace_back(Cp1250ToUtf8(row.Caption),
                      row.Value ? std::optional(Cp1250ToUtf8(*row.Value)) : std::nullopt);
  return rows;
}

}  // namespace orvena::test
