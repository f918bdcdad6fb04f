// Windows-1250 is the working code page: pages, markers, patterns, form values and the
// settings file all hold its bytes in std::string. UTF-8 appears only at the edges.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvena {

namespace cp1250_detail {

// Code points of bytes 0x80..0xFF; 0 where Windows-1250 leaves the byte undefined.
inline constexpr std::array<char32_t, 128> kHigh = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

constexpr std::optional<unsigned char> ByteOf(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

template <std::size_t N>
struct Utf8Source {
  char chars[N]{};
  consteval Utf8Source(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
};

template <std::size_t N>
struct Converted {
  char chars[N]{};
  std::size_t size = 0;
};

// Decodes the UTF-8 literal and maps it to Windows-1250; a character that the code page
// cannot hold stops the compilation.
template <Utf8Source S>
consteval auto Convert() {
  constexpr std::size_t n = sizeof(S.chars) - 1;  // without the terminating NUL
  Converted<sizeof(S.chars)> out;
  for (std::size_t i = 0; i < n;) {
    const auto b0 = static_cast<unsigned char>(S.chars[i]);
    char32_t cp = 0;
    std::size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1F;
      len = 2;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0F;
      len = 3;
    } else {
      throw std::logic_error("literal holds a character outside Windows-1250");
    }
    if (i + len > n) throw std::logic_error("truncated UTF-8 in literal");
    for (std::size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(S.chars[i + k]) & 0x3F);
    const auto byte = ByteOf(cp);
    if (!byte) throw std::logic_error("literal holds a character outside Windows-1250");
    out.chars[out.size++] = static_cast<char>(*byte);
    i += len;
  }
  return out;
}

template <Utf8Source S>
inline constexpr auto kConverted = Convert<S>();

template <Utf8Source S>
inline constexpr std::string_view kView{kConverted<S>.chars, kConverted<S>.size};

}  // namespace cp1250_detail

inline namespace literals {
// "Prihlásený"_w is the Windows-1250 form of a UTF-8 source literal, made at compile time.
// A reference to a named view, not a temporary: clang 14 crashes when a note has to print
// a temporary made by a string literal operator template (std::string x("..."_w)).
template <cp1250_detail::Utf8Source S>
constexpr const std::string_view& operator""_w() {
  return cp1250_detail::kView<S>;
}
}  // namespace literals

// Windows-1250 bytes to UTF-8. Undefined bytes become U+FFFD.
std::string Cp1250ToUtf8(std::string_view text);

// UTF-8 to Windows-1250. A character the code page cannot hold becomes a close
// transliteration where iconv has one, else "?"; invalid UTF-8 bytes become "?".
std::string Utf8ToCp1250(std::string_view text);

// Converts bytes in the named character set (any name iconv knows, without regard to
// case) into Windows-1250. Returns nothing when the name is unknown.
std::optional<std::string> ToCp1250(std::string_view bytes, std::string_view charset);

}  // namespace orvena
