#include "history/history_folder.h"

#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvena {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string HistoryFolder(const TConfig& config) {
  if (!config.SettingsDir.empty()) return WithSlash(config.SettingsDir);
  // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
  const std::string xdg = Env("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return WithSlash(xdg) + "Orvena/";
  std::string home = Env("HOME");
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
      home = pw->pw_dir;
  }
  if (home.empty()) return {};
  return WithSlash(home) + ".local/share/Orvena/";
}

std::string HistoryFileName(const TConfig& config) {
  const std::string folder = HistoryFolder(config);
  return folder.empty() ? std::string() : folder + kHistoryFileName;
}

bool MakeHistoryFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return false;
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string prefix = path.substr(0, at);
    if (IsFolder(prefix)) continue;
    if (::mkdir(prefix.c_str(), 0700) != 0 && !IsFolder(prefix)) return false;
  }
  return IsFolder(path);
}

}  // namespace orvena
