#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/app_folder.h"
#include "net/http_thread.h"

namespace orvena {

std::string TrafficLogFolder(const std::string& appFolder) {
  // Beside the executable when "logs/" there can be made or written: a build or a copy of
  // the program the user owns. An installed program's folder is not the user's to write.
  const std::string logs = appFolder + "logs";
  if (::mkdir(logs.c_str(), 0700) == 0) return appFolder;
  struct stat st {};
  if (errno == EEXIST && ::stat(logs.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      ::access(logs.c_str(), W_OK | X_OK) == 0)
    return appFolder;
  // The user's state folder, as the XDG rules name it; a relative value is to be ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/Orvena/";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/state/Orvena/";
}

TNetSettings NetSettingsFor(const TConfig& config) {
  TNetSettings settings;
  settings.CaFile = config.CaFile;
  settings.Resolve = config.Resolve;
  settings.TrafficLog = config.TrafficLog;
  // Only looked for when it is used: finding it may make the folder.
  if (config.TrafficLog) settings.LogFolder = TrafficLogFolder(GetAppFolder());
  settings.MaxPageSize = config.MaxPageSize;
  settings.MaxFeedSize = config.MaxFeedSize;
  return settings;
}

}  // namespace orvena
