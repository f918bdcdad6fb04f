#include "common/app_folder.h"
#include "net/http_thread.h"

namespace orvena {

TNetSettings NetSettingsFor(const TConfig& config) {
  TNetSettings settings;
  settings.CaFile = config.CaFile;
  settings.Resolve = config.Resolve;
  settings.TrafficLog = config.TrafficLog;
  settings.LogFolder = GetAppFolder();
  settings.MaxPageSize = config.MaxPageSize;
  settings.MaxFeedSize = config.MaxFeedSize;
  return settings;
}

}  // namespace orvena
