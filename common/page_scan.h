// Searches over page bytes for the hand-written matchers of the page parsers and worker rules:
// the C library's memchr and memmem, so that every search is linear in the page and fast.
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

inline bool StartsWith(std::string_view text, std::size_t at, std::string_view literal) {
  return at <= text.size() && text.substr(at).starts_with(literal);
}

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `lower` (written in lower case) at `at`, ASCII letters compared without regard to case and
// every other byte exactly, as a caseless pattern compares them.
inline bool StartsWithCaseless(std::string_view text, std::size_t at, std::string_view lower) {
  if (at > text.size() || lower.size() > text.size() - at) return false;
  for (std::size_t i = 0; i < lower.size(); ++i)
    if (AsciiLower(text[at + i]) != lower[i]) return false;
  return true;
}

// The first caseless `lower` that starts at or after `from` and ends at or before `to`.
inline std::size_t FindCaseless(std::string_view text, std::string_view lower, std::size_t from,
                                std::size_t to) {
  if (to > text.size()) to = text.size();
  if (lower.empty() || from > to || lower.size() > to - from) return npos;
  const std::string_view window = text.substr(0, to);
  const char first = lower.front();
  const bool letter = first >= 'a' && first <= 'z';
  for (std::size_t at = from; at + lower.size() <= to; ++at) {
    if (!letter) {
      // A first byte without case: let memchr find the candidates.
      at = FindChar(window, first, at);
      if (at == npos || at + lower.size() > to) return npos;
    } else if (AsciiLower(text[at]) != first) {
      continue;
    }
    if (StartsWithCaseless(text, at + 1, lower.substr(1))) return at;
  }
  return npos;
}

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The end of the run of bytes from `from` that satisfy `accept`.
template <typename TAccept>
std::size_t SpanWhile(std::string_view text, std::size_t from, TAccept accept) {
  while (from < text.size() && accept(text[from])) ++from;
  return from;
}

}  // namespace orvena::scan
