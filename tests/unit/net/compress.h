// Bodies as servers compress them, for the decoder's tests.
#pragma once

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace orvena::testing_support {

// "gzip", "deflate" (the zlib format HTTP names so) or "raw" (a bare deflate stream, which
// some servers send as "deflate").
inline std::string Compress(const std::string& body, const std::string& format) {
  z_stream zs{};
  const int bits = format == "gzip" ? 15 + 16 : format == "deflate" ? 15 : -15;
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib cannot start");
  std::string out(deflateBound(&zs, static_cast<uLong>(body.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  zs.avail_in = static_cast<uInt>(body.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("zlib cannot compress");
  return out;
}

// The first share of a text, as a connection cut early delivers it.
inline std::string Cut(const std::string& text, int percent) {
  return text.substr(0, text.size() * static_cast<std::size_t>(percent) / 100);
}

}  // namespace orvena::testing_support
