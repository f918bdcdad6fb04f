// RC4, as the settings file uses it: the key schedule once, then blocks of 8192 bytes each
// starting with i = j = 0 while the permutation carries over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvena {

class TRc4 {
 public:
  static constexpr std::size_t kBlockSize = 8192;

  explicit TRc4(std::span<const std::uint8_t> key);
  ~TRc4();  // wipes the state
  TRc4(const TRc4&) = delete;
  TRc4& operator=(const TRc4&) = delete;

  // Continuous RC4 from the current state.
  void Crypt(std::span<std::uint8_t> data);
  // The settings file's form: consecutive blocks, indices reset at each block.
  void CryptBlocks(std::span<std::uint8_t> data);
  void ResetIndices() { i_ = j_ = 0; }

 private:
  std::array<std::uint8_t, 256> s_{};
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

}  // namespace orvena
