#include "portal/form_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace orvena {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::map<std::string, std::string> ParseFormBody(std::string_view body) {
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const auto pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    const auto name = PercentDecode(pair.substr(0, eq));
    const auto value =
        eq == std::string_view::npos ? std::string{} : PercentDecode(pair.substr(eq + 1));
    fields.emplace(name, value);
  }
  return fields;
}

std::string ChooseContentEncoding(std::string_view acceptEncoding, TEncodingPolicy policy) {
  if (policy == TEncodingPolicy::Identity) return {};
  while (!acceptEncoding.empty()) {
    const auto comma = acceptEncoding.find(',');
    auto item = acceptEncoding.substr(0, comma);
    acceptEncoding =
        comma == std::string_view::npos ? std::string_view{} : acceptEncoding.substr(comma + 1);
    std::string_view params;
    if (const auto semi = item.find(';'); semi != std::string_view::npos) {
      params = item.substr(semi + 1);
      item = item.substr(0, semi);
    }
    const auto name = Lower(Trim(item));
    const auto p = Lower(Trim(params));
    if (p.rfind("q=", 0) == 0) {
      const auto q = p.substr(2);
      if (q.find_first_not_of("0.") == std::string::npos) continue;  // q=0: refused
    }
    const bool wanted = (name == "gzip" || name == "x-gzip")
                            ? policy == TEncodingPolicy::Auto || policy == TEncodingPolicy::Gzip
                            : name == "deflate" && (policy == TEncodingPolicy::Auto ||
                                                    policy == TEncodingPolicy::Deflate);
    if (wanted) return name == "deflate" ? "deflate" : "gzip";
  }
  return {};
}

std::string CompressBody(std::string_view body, std::string_view encoding, std::size_t padBytes) {
  z_stream zs{};
  // windowBits 15 + 16 writes the gzip wrapper; plain 15 the zlib wrapper.
  const int windowBits = encoding == "gzip" ? 15 + 16 : 15;
  if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib cannot start");
  static const std::string blanks(64 * 1024, ' ');
  std::string out;
  char buffer[64 * 1024];
  auto pass = [&](std::string_view in, int flush) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    int rc;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buffer);
      zs.avail_out = sizeof buffer;
      rc = deflate(&zs, flush);
      out.append(buffer, sizeof buffer - zs.avail_out);
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc == Z_OK));
    return rc;
  };
  pass(body, Z_NO_FLUSH);
  for (std::size_t left = padBytes; left > 0;) {
    const std::size_t n = std::min(left, blanks.size());
    pass(std::string_view(blanks).substr(0, n), Z_NO_FLUSH);
    left -= n;
  }
  const int rc = pass({}, Z_FINISH);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("zlib cannot compress");
  return out;
}

}  // namespace orvena
