// The encrypted settings file: the store's text, RC4 under the SHA-1 digest of the key
// string, with no header or padding.
#pragma once

#include <string>
#include <string_view>

#include "common/ini_store.h"

namespace orvena {

// Encrypts or decrypts (the same operation) bytes under a key string.
std::string CryptSettingsText(std::string_view bytes, std::string_view keyString);

// Writes the store's text to `fileName`. The previous file is copied to "settings.temp"
// in the same folder first; the new file is written under a temporary name, synced and
// renamed over the old one, so a crash leaves either the old or the new file. Both files
// are readable by their owner only. False when the file could not be replaced; it is then
// what it was before.
bool SaveSettings(const std::string& fileName, const TMemIniFile& store);

// Reads `fileName` into the store, replacing its contents. False when the file cannot be
// read; the store is then unchanged.
bool LoadSettings(const std::string& fileName, TMemIniFile& store);

// With an explicit key string, for tests.
bool SaveSettings(const std::string& fileName, const TMemIniFile& store,
                  std::string_view keyString);
bool LoadSettings(const std::string& fileName, TMemIniFile& store, std::string_view keyString);

}  // namespace orvena
