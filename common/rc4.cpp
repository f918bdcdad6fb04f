#include "common/rc4.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <utility>

namespace orvena {

TRc4::TRc4(std::span<const std::uint8_t> key) {
  for (std::size_t k = 0; k < s_.size(); ++k) s_[k] = static_cast<std::uint8_t>(k);
  if (key.empty()) return;
  std::uint8_t j = 0;
  for (std::size_t k = 0; k < s_.size(); ++k) {
    j = static_cast<std::uint8_t>(j + s_[k] + key[k % key.size()]);
    std::swap(s_[k], s_[j]);
  }
}

TRc4::~TRc4() {
  OPENSSL_cleanse(s_.data(), s_.size());
  i_ = j_ = 0;
}

void TRc4::Crypt(std::span<std::uint8_t> data) {
  // Indices in locals: the data bytes may alias the members, which would force a store
  // and a load of each index for every byte.
  std::uint8_t i = i_;
  std::uint8_t j = j_;
  std::uint8_t* s = s_.data();
  for (auto& byte : data) {
    i = static_cast<std::uint8_t>(i + 1);
    const std::uint8_t si = s[i];
    j = static_cast<std::uint8_t>(j + si);
    const std::uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    byte ^= s[static_cast<std::uint8_t>(si + sj)];
  }
  i_ = i;
  j_ = j;
}

void TRc4::CryptBlocks(std::span<std::uint8_t> data) {
  for (std::size_t at = 0; at < data.size(); at += kBlockSize) {
    ResetIndices();
    Crypt(data.subspan(at, std::min(kBlockSize, data.size() - at)));
  }
}

}  // namespace orvena
