// OpenSSL's digest functions of their own, not its EVP interface: the first EVP digest loads
// the library's configuration, engines and providers (some 6 million instructions and 2 MiB,
// at every start of the window, which reads the settings before it shows), where these two
// digests of a few KiB need none of it. The functions are marked deprecated since 3.0 and
// are still part of the library.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "common/digest.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace orvena {

std::array<std::uint8_t, 20> Sha1(std::string_view text) {
  static_assert(SHA_DIGEST_LENGTH == 20);
  std::array<std::uint8_t, 20> digest{};
  SHA_CTX context;
  SHA1_Init(&context);
  SHA1_Update(&context, text.data(), text.size());
  SHA1_Final(digest.data(), &context);
  OPENSSL_cleanse(&context, sizeof context);  // it held the key's text
  return digest;
}

std::array<std::uint8_t, 32> Sha256(std::string_view text) {
  static_assert(SHA256_DIGEST_LENGTH == 32);
  std::array<std::uint8_t, 32> digest{};
  SHA256_CTX context;
  SHA256_Init(&context);
  SHA256_Update(&context, text.data(), text.size());
  SHA256_Final(digest.data(), &context);
  return digest;
}

}  // namespace orvena
