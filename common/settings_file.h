// The encrypted settings file: the store's text, RC4 under the SHA-1 digest of the key
// string, with no header or padding.
#pragma once

#include <string>
#include <string_view>

#include "common/ini_store.h"

namespace orvena {

// What a load or a save came to.
struct TSettingsResult {
  enum class TStatus {
    Ok,
    Missing,  // load: there is no such file (a folder that cannot be searched is Failed)
    Failed,   // Error says what could not be done and why
  };
  TStatus Status = TStatus::Ok;
  std::string Error;  // the system's words, with the file's name

  explicit operator bool() const { return Status == TStatus::Ok; }
  bool Missing() const { return Status == TStatus::Missing; }
  static TSettingsResult Fail(std::string error) { return {TStatus::Failed, std::move(error)}; }
};

// Encrypts or decrypts (the same operation) bytes under a key string.
std::string CryptSettingsText(std::string_view bytes, std::string_view keyString);

// Writes the store's text to `fileName`. The previous file is copied to "settings.temp"
// in the same folder first (replacing whatever has that name, a link included, never
// writing through it). The new file is written under a temporary name beside the file,
// synced and renamed over it, so that a crash leaves either the old or the new file; where
// the folder takes no new file, the file is written in place. A `fileName` that is a
// symbolic link is saved to the link's target and the link stays. Both files are readable
// by their owner only. On failure the file is what it was before.
TSettingsResult SaveSettings(const std::string& fileName, const TMemIniFile& store);

// Reads `fileName` into the store, replacing its contents; only a regular file is read,
// and opening never waits (a named pipe is refused). On failure the store is unchanged.
TSettingsResult LoadSettings(const std::string& fileName, TMemIniFile& store);

// "settings.temp" beside `settingsFile`, and reading it: like LoadSettings, but a symbolic
// link of that name is never followed.
std::string BackupFileName(const std::string& settingsFile);
TSettingsResult LoadBackup(const std::string& settingsFile, TMemIniFile& store);

// With an explicit key string, for tests.
TSettingsResult SaveSettings(const std::string& fileName, const TMemIniFile& store,
                             std::string_view keyString);
TSettingsResult LoadSettings(const std::string& fileName, TMemIniFile& store,
                             std::string_view keyString);

}  // namespace orvena
