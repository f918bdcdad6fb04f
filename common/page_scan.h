// Fast searches over page bytes with the C library's memchr and memmem: they find where a
// pattern's literal start stands, or a fixed marker of a page, at memory speed.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace orvena::scan {

inline constexpr std::size_t npos = std::string_view::npos;

// The first byte `c` at or after `from`; npos when there is none.
inline std::size_t FindChar(std::string_view text, char c, std::size_t from = 0) {
  if (from >= text.size()) return npos;
  const void* at = std::memchr(text.data() + from, c, text.size() - from);
  return at == nullptr ? npos
                       : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

// The first `needle` at or after `from`; npos when there is none.
inline std::size_t Find(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (from > text.size() || needle.size() > text.size() - from) return npos;
  if (needle.empty()) return from;
  const void* at = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return at == nullptr ? npos
                       : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `lower` (written in lower case) at `at`, ASCII letters compared without regard to case and
// every other byte exactly.
inline bool StartsWithCaseless(std::string_view text, std::size_t at, std::string_view lower) {
  if (at > text.size() || lower.size() > text.size() - at) return false;
  for (std::size_t i = 0; i < lower.size(); ++i)
    if (AsciiLower(text[at + i]) != lower[i]) return false;
  return true;
}

}  // namespace orvena::scan
