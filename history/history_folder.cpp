#include "history/history_folder.h"

#include "common/settings_folder.h"

namespace orvena {
namespace {

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::string HistoryFolder(const TConfig& config) {
  if (!config.SettingsDir.empty()) return WithSlash(config.SettingsDir);
  const std::string base = UserBaseFolder("XDG_DATA_HOME", ".local/share");
  return base.empty() ? std::string() : WithSlash(base) + "Orvena/";
}

std::string HistoryFileName(const TConfig& config) {
  const std::string folder = HistoryFolder(config);
  return folder.empty() ? std::string() : folder + kHistoryFileName;
}

bool MakeHistoryFolder(const std::string& folder) {
  return MakePrivateFolders(folder);
}

}  // namespace orvena
