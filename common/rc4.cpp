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
  for (auto& byte : data) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    byte ^= s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
  }
}

void TRc4::CryptBlocks(std::span<std::uint8_t> data) {
  for (std::size_t at = 0; at < data.size(); at += kBlockSize) {
    ResetIndices();
    Crypt(data.subspan(at, std::min(kBlockSize, data.size() - at)));
  }
}

}  // namespace orvena
