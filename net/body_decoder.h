// The worker's Compressor: decodes a gzip or deflate body as it arrives, in bounded pieces,
// and knows whether the compressed stream really ended (the HTTP client does not check).
#pragma once

#include <zlib.h>

#include <functional>
#include <string>
#include <string_view>

namespace orvena {

class TBodyDecoder {
 public:
  TBodyDecoder() = default;
  ~TBodyDecoder();
  TBodyDecoder(const TBodyDecoder&) = delete;
  TBodyDecoder& operator=(const TBodyDecoder&) = delete;

  // Gets ready for a body with this Content-Encoding ("", "identity", "gzip", "x-gzip",
  // "deflate"; letter case ignored). False for any other: the body cannot be read.
  bool Start(std::string_view contentEncoding);

  // Passes the decoded bytes of one received piece to sink; a compressed piece in parts of at
  // most 64 KiB, so that a small piece that expands hugely never has to be held whole. False when
  // the data is damaged or when sink returns false (sink's caller then knows why).
  bool Feed(std::string_view piece, const std::function<bool(std::string_view)>& sink);

  // The body comes as it is, without a content encoding.
  bool Plain() const { return kind_ == TKind::Identity; }
  // The body is whole: identity, an empty body, or a compressed stream that reached its end.
  bool Complete() const;
  // What went wrong in Feed, in zlib's words.
  const std::string& Error() const { return error_; }

 private:
  enum class TKind { Identity, Gzip, Deflate };
  bool Inflate(std::string_view in, const std::function<bool(std::string_view)>& sink);
  void Reset();

  TKind kind_ = TKind::Identity;
  z_stream zs_{};
  bool started_ = false;   // inflateInit done
  bool sawInput_ = false;  // a compressed byte arrived
  bool ended_ = false;     // the stream's end was reached; later bytes are ignored
  std::string header_;     // the first bytes of a deflate body, until its format is known
  std::string error_;
};

}  // namespace orvena
