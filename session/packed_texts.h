// A fixed number of short texts kept one after another in one block inside the object, so
// that a record of several texts costs no heap block of its own and a vector of records is
// one contiguous run of memory. Texts that do not fit move together to one heap block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace orvena {

template <std::size_t N, std::size_t InlineBytes>
class TPackedTexts {
  static_assert(N > 0 && InlineBytes <= 255, "the inline ends are single bytes");

 public:
  TPackedTexts() = default;
  explicit TPackedTexts(const std::array<std::string_view, N>& texts) {
    std::size_t total = 0;
    for (const auto text : texts) total += text.size();
    if (total <= InlineBytes) {
      std::size_t end = 0;
      for (std::size_t i = 0; i < N; ++i) {
        CopyShort(inline_.data() + end, texts[i]);
        end += texts[i].size();
        ends_[i] = static_cast<std::uint8_t>(end);
      }
      return;
    }
    heap_ = std::make_unique<THeap>();
    heap_->Text.reserve(total);
    for (std::size_t i = 0; i < N; ++i) {
      heap_->Text.append(texts[i]);
      heap_->Ends[i] = heap_->Text.size();
    }
  }

  TPackedTexts(const TPackedTexts& other)
      : heap_(other.heap_ ? std::make_unique<THeap>(*other.heap_) : nullptr),
        ends_(other.ends_),
        inline_(other.inline_) {}
  TPackedTexts& operator=(const TPackedTexts& other) {
    if (this != &other) *this = TPackedTexts(other);
    return *this;
  }
  TPackedTexts(TPackedTexts&&) noexcept = default;
  TPackedTexts& operator=(TPackedTexts&&) noexcept = default;

  // Text i (0 <= i < N).
  std::string_view operator[](std::size_t i) const {
    if (heap_) {
      const std::size_t begin = i == 0 ? 0 : heap_->Ends[i - 1];
      return std::string_view(heap_->Text).substr(begin, heap_->Ends[i] - begin);
    }
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return {inline_.data() + begin, ends_[i] - begin};
  }

  friend bool operator==(const TPackedTexts& a, const TPackedTexts& b) {
    for (std::size_t i = 0; i < N; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

 private:
  // The texts are a few bytes each: copied with two overlapping loads and stores of a fixed
  // size, which the compiler inlines, instead of a call into the library's memcpy per text.
  static void CopyShort(char* out, std::string_view text) {
    const char* in = text.data();
    const std::size_t size = text.size();
    if (size >= 8) {
      if (size > 16) {
        std::memcpy(out, in, size);
        return;
      }
      std::uint64_t head, tail;
      std::memcpy(&head, in, 8);
      std::memcpy(&tail, in + size - 8, 8);
      std::memcpy(out, &head, 8);
      std::memcpy(out + size - 8, &tail, 8);
    } else if (size >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, in, 4);
      std::memcpy(&tail, in + size - 4, 4);
      std::memcpy(out, &head, 4);
      std::memcpy(out + size - 4, &tail, 4);
    } else {
      for (std::size_t i = 0; i < size; ++i) out[i] = in[i];
    }
  }

  struct THeap {
    std::array<std::size_t, N> Ends{};
    std::string Text;
  };
  std::unique_ptr<THeap> heap_;         // holds the texts when they are longer than inline_
  std::array<std::uint8_t, N> ends_{};  // where each inline text ends; all 0 with heap_
  std::array<char, InlineBytes> inline_{};
};

}  // namespace orvena
