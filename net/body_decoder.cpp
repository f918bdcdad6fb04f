#include "net/body_decoder.h"

#include <array>

namespace orvena {

namespace {

constexpr std::size_t kOutChunk = 64 * 1024;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "deflate" in HTTP means the zlib format, but some servers send a bare deflate stream; a
// zlib header is recognised by its method nibble and its check value.
bool LooksLikeZlib(unsigned char cmf, unsigned char flg) {
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

}  // namespace

TBodyDecoder::~TBodyDecoder() {
  Reset();
}

void TBodyDecoder::Reset() {
  if (started_) inflateEnd(&zs_);
  zs_ = z_stream{};
  started_ = sawInput_ = ended_ = false;
  header_.clear();
  error_.clear();
}

bool TBodyDecoder::Start(std::string_view contentEncoding) {
  Reset();
  const std::string name = Lower(Trim(contentEncoding));
  if (name.empty() || name == "identity") {
    kind_ = TKind::Identity;
  } else if (name == "gzip" || name == "x-gzip") {
    kind_ = TKind::Gzip;
  } else if (name == "deflate") {
    kind_ = TKind::Deflate;
  } else {
    kind_ = TKind::Identity;
    error_ = "content encoding \"" + std::string(Trim(contentEncoding)) + "\" is not supported";
    return false;
  }
  return true;
}

bool TBodyDecoder::Feed(std::string_view piece, const std::function<bool(std::string_view)>& sink) {
  if (piece.empty()) return true;
  if (kind_ == TKind::Identity) return sink(piece);
  if (ended_) return true;  // bytes after the end of the stream are ignored
  sawInput_ = true;
  if (!started_) {
    int windowBits = 15 + 16;  // gzip only
    if (kind_ == TKind::Deflate) {
      header_.append(piece);
      if (header_.size() < 2) return true;
      windowBits = LooksLikeZlib(static_cast<unsigned char>(header_[0]),
                                 static_cast<unsigned char>(header_[1]))
                       ? 15
                       : -15;
    }
    if (inflateInit2(&zs_, windowBits) != Z_OK) {
      error_ = "the decompressor cannot start";
      return false;
    }
    started_ = true;
    if (kind_ == TKind::Deflate) {
      const std::string first = std::move(header_);
      header_.clear();
      return Inflate(first, sink);
    }
  }
  return Inflate(piece, sink);
}

bool TBodyDecoder::Inflate(std::string_view in, const std::function<bool(std::string_view)>& sink) {
  std::array<unsigned char, kOutChunk> out;
  zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs_.avail_in = static_cast<uInt>(in.size());
  for (;;) {
    zs_.next_out = out.data();
    zs_.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs_, Z_NO_FLUSH);
    const std::size_t produced = out.size() - zs_.avail_out;
    if (produced > 0 &&
        !sink(std::string_view(reinterpret_cast<const char*>(out.data()), produced)))
      return false;
    if (rc == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      error_ = zs_.msg ? zs_.msg : "the compressed data is damaged";
      return false;
    }
    // Done with this piece once all of it is read and no output waits inside zlib.
    if (rc == Z_BUF_ERROR || (zs_.avail_in == 0 && zs_.avail_out != 0)) break;
  }
  return true;
}

bool TBodyDecoder::Complete() const {
  return kind_ == TKind::Identity || !sawInput_ || ended_;
}

}  // namespace orvena
