// The folder that holds "settings.dat" and "settings.temp".
#pragma once

#include <string>

#include "common/config.h"

namespace orvena {

struct TSettingsFolder {
  std::string Path;   // with a trailing separator, also after a failure
  std::string Error;  // Windows-1250, lines joined by CR LF; empty when the folder is usable
  bool Ok() const { return Error.empty(); }
};

// config.SettingsDir when given (--settings-dir), else "Orvena" under the per-user
// configuration folder ($XDG_CONFIG_HOME, else ~/.config; %APPDATA% on Windows).
// Missing folders are created, readable by their owner only. When the folder can neither
// be found nor created, Error holds the message the front end shows before it ends.
TSettingsFolder GetSettingsFolder(const TConfig& config);

// folder + "settings.dat".
std::string SettingsFileName(const TSettingsFolder& folder);

// A per-user base folder: the XDG variable's value when it is an absolute path, else
// `underHome` in the home folder ($HOME, else the password database); %APPDATA% on Windows.
// Without a trailing separator; empty when the system names none.
std::string UserBaseFolder(const char* xdgVariable, const std::string& underHome);

// Creates `path` and each missing level above it, private to their owner. False when it
// neither exists nor can be made.
bool MakePrivateFolders(std::string path);

}  // namespace orvena
