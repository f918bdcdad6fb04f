#include "common/text.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace orvena {
namespace {

// One iconv conversion descriptor, closed with its owner.
class TIconv {
 public:
  TIconv(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~TIconv() {
    if (ok()) iconv_close(cd_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole input; a byte iconv cannot take is replaced by `bad` and skipped.
  std::string Run(std::string_view in, std::string_view bad) {
    std::string out;
    out.reserve(in.size() + in.size() / 4 + 16);
    char buffer[4096];
    auto* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    while (left > 0) {
      char* dst = buffer;
      std::size_t room = sizeof(buffer);
      const std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (rc == static_cast<std::size_t>(-1)) {
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a truncated sequence at the end): skip one byte.
        out.append(bad);
        ++src;
        --left;
      }
    }
    char* dst = buffer;
    std::size_t room = sizeof(buffer);
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    return out;
  }

 private:
  iconv_t cd_;
};

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string Cp1250ToUtf8(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    char32_t cp = b < 0x80 ? b : cp1250_detail::kHigh[b - 0x80];
    if (cp == 0 && b != 0) cp = 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToCp1250(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  TIconv cd("WINDOWS-1250//TRANSLIT", "UTF-8");
  if (!cd.ok()) return std::string(text);
  return cd.Run(text, "?");
}

std::optional<std::string> ToCp1250(std::string_view bytes, std::string_view charset) {
  const std::string name(charset);
  TIconv cd("WINDOWS-1250//TRANSLIT", name);
  if (!cd.ok()) return std::nullopt;
  return cd.Run(bytes, "?");
}

}  // namespace orvena
