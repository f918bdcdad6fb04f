#include "common/settings_folder.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "common/text.h"

#ifdef _WIN32
#include <direct.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvena {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string WithSeparator(std::string path) {
  if (!path.empty() && path.back() != '/' && path.back() != kSeparator) path += kSeparator;
  return path;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool IsFolder(const std::string& path) {
#ifdef _WIN32
  struct _stat st {};
  return ::_stat(path.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR) != 0;
#else
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

}  // namespace

TSettingsFolder GetSettingsFolder(const TConfig& config) {
  TSettingsFolder folder;
  if (!config.SettingsDir.empty()) {
    folder.Path = WithSeparator(config.SettingsDir);
  } else {
    const std::string base = UserBaseFolder("XDG_CONFIG_HOME", ".config");
    folder.Path = base.empty() ? std::string() : WithSeparator(base) + "Orvena" + kSeparator;
  }
  const std::string bare =
      folder.Path.size() > 1 ? folder.Path.substr(0, folder.Path.size() - 1) : folder.Path;
  if (bare.empty() || !MakePrivateFolders(bare)) {
    const std::string shown = folder.Path.empty() ? std::string("Orvena") : folder.Path;
    folder.Error = std::string("Chyba pri vytváraní adresára určeného pre nastavenia programu!"_w) +
                   "\r\n(" + Utf8ToCp1250(shown) + ")\r\n" +
                   std::string("Aplikácia bude ukončená."_w);
  }
  return folder;
}

std::string SettingsFileName(const TSettingsFolder& folder) {
  return folder.Path + "settings.dat";
}

std::string UserBaseFolder(const char* xdgVariable, const std::string& underHome) {
#ifdef _WIN32
  (void)xdgVariable;
  (void)underHome;
  return Env("APPDATA");
#else
  // Relative values are to be ignored, as the XDG rules say.
  const std::string xdg = Env(xdgVariable);
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = Env("HOME");
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
      home = pw->pw_dir;
  }
  if (home.empty()) return {};
  return WithSeparator(home) + underHome;
#endif
}

bool MakePrivateFolders(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == kSeparator)) path.pop_back();
  if (path.empty()) return false;
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/' && path[at] != kSeparator) continue;
    const std::string prefix = path.substr(0, at);
    if (IsFolder(prefix)) continue;
#ifdef _WIN32
    if (::_mkdir(prefix.c_str()) != 0 && !IsFolder(prefix)) return false;
#else
    if (::mkdir(prefix.c_str(), 0700) != 0 && !IsFolder(prefix)) return false;
#endif
  }
  return IsFolder(path);
}

}  // namespace orvena
