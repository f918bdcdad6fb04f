#include "common/settings_key.h"

#include <cstdint>

#ifndef ORVENA_SETTINGS_KEY_SEED
#error "the settings key parameters come from the build (common/CMakeLists.txt)"
#endif

namespace orvena {
namespace {

constexpr std::uint32_t kSeed = ORVENA_SETTINGS_KEY_SEED;
constexpr std::uint32_t kMultiplier = ORVENA_SETTINGS_KEY_MULTIPLIER;
constexpr std::uint32_t kStep = ORVENA_SETTINGS_KEY_STEP;  // the position term is position * step
constexpr std::uint32_t kModulus = ORVENA_SETTINGS_KEY_MODULUS;
constexpr std::uint32_t kOffset = ORVENA_SETTINGS_KEY_OFFSET;

static_assert(kModulus >= 1 && kModulus + kOffset <= 256,
              "the key bytes must stay within one byte");

}  // namespace

std::string GetSettingsKey() {
  std::string key(kSettingsKeyLength, '\0');
  std::uint32_t value = kSeed;
  for (std::uint32_t position = 1; position <= kSettingsKeyLength; ++position) {
    value = value * kMultiplier + position * kStep;  // wraps modulo 2^32
    key[position - 1] = static_cast<char>(value % kModulus + kOffset);
  }
  return key;
}

}  // namespace orvena
