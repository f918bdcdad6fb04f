// The key string of the settings cipher. Its parameters are build settings
// (ORVENA_SETTINGS_KEY_* in CMake); the string is computed when needed and never stored.
#pragma once

#include <string>

namespace orvena {

inline constexpr std::size_t kSettingsKeyLength = 30;

std::string GetSettingsKey();

}  // namespace orvena
