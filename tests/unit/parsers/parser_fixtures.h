// Saved portal pages from tests/data/parsers, delivered as the request worker would.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/text.h"
#include "net/charset_rule.h"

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

}  // namespace orvena::test
