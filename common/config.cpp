#include "common/config.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/app_folder.h"

namespace orvena {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool ParsePort(std::string_view text, int& port) {
  int value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 1 || value > 65535) return false;
  port = value;
  return true;
}

bool ValidResolve(std::string_view entry) {
  // HOST:PORT:ADDRESS; the address may itself hold colons (IPv6, in brackets or not).
  const auto first = entry.find(':');
  if (first == 0 || first == std::string_view::npos) return false;
  const auto second = entry.find(':', first + 1);
  if (second == std::string_view::npos || second + 1 >= entry.size()) return false;
  int port = 0;
  return ParsePort(entry.substr(first + 1, second - first - 1), port);
}

// A size in bytes, or with the suffix K, M or G (binary: 16M = 16 MiB); at least 1 byte.
bool ParseSize(std::string_view text, std::size_t& size) {
  std::size_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K':
        unit = std::size_t{1} << 10;
        break;
      case 'm':
      case 'M':
        unit = std::size_t{1} << 20;
        break;
      case 'g':
      case 'G':
        unit = std::size_t{1} << 30;
        break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  std::size_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value == 0 || value > SIZE_MAX / unit) return false;
  size = value * unit;
  return true;
}

// Applies one setting; returns an error message, or an empty string.
std::string Apply(TConfig& config, std::string_view key, std::string_view value) {
  const std::string v(value);
  if (key == "portal-host") {
    if (v.empty()) return "portal-host needs a host name";
    config.PortalHost = v;
  } else if (key == "portal-port") {
    if (!ParsePort(value, config.PortalPort)) return "portal-port needs a port from 1 to 65535";
  } else if (key == "portal-domain") {
    config.PortalDomain = v;
  } else if (key == "update-host") {
    if (v.empty()) return "update-host needs HOST[:PORT]";
    config.UpdateHost = v;
  } else if (key == "home-page") {
    config.HomePage = v;
  } else if (key == "ca-file") {
    config.CaFile = v;
  } else if (key == "resolve") {
    if (!ValidResolve(value)) return "resolve needs HOST:PORT:ADDRESS, got \"" + v + "\"";
    config.Resolve.push_back(v);
  } else if (key == "max-page-size" || key == "max-feed-size") {
    if (!ParseSize(value, key == "max-page-size" ? config.MaxPageSize : config.MaxFeedSize))
      return std::string(key) + " needs a size in bytes, or with K, M or G, got \"" + v + "\"";
  } else if (key == "settings-dir") {
    if (v.empty()) return "settings-dir needs a folder";
    config.SettingsDir = v;
  } else if (key == "update-check") {
    if (v != "on" && v != "off") return "update-check needs on or off";
    config.UpdateCheck = v == "on";
  } else if (key == "history") {
    if (v != "on" && v != "off") return "history needs on or off";
    config.History = v == "on";
  } else {
    return "unknown setting \"" + std::string(key) + "\"";
  }
  return {};
}

constexpr std::string_view kValueOptions[] = {"portal-host",  "portal-port",  "portal-domain",
                                              "update-host",  "ca-file",      "resolve",
                                              "settings-dir", "update-check", "history"};
constexpr std::string_view kSizeOptions[] = {"max-page-size", "max-feed-size"};

bool TakesValue(std::string_view key) {
  for (const auto name : kValueOptions)
    if (name == key) return true;
  for (const auto name : kSizeOptions)
    if (name == key) return true;
  return false;
}

}  // namespace

std::string TConfig::PortalOrigin() const {
  std::string origin = "https://" + PortalHost;
  if (PortalPort != 443) origin += ":" + std::to_string(PortalPort);
  return origin;
}

std::string TConfig::EffectivePortalDomain() const {
  if (!PortalDomain.empty()) return PortalDomain;
  const auto dot = PortalHost.find('.');
  return dot == std::string::npos ? PortalHost : PortalHost.substr(dot + 1);
}

std::string TConfig::UpdateOrigin() const {
  return "http://" + UpdateHost;
}

std::vector<std::string> ApplyConfigText(TConfig& config, std::string_view text,
                                         std::string_view name) {
  std::vector<std::string> problems;
  std::size_t lineNo = 0;
  while (!text.empty()) {
    const auto eol = text.find('\n');
    const auto raw = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    ++lineNo;
    const auto line = Trim(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      problems.push_back(std::string(name) + ":" + std::to_string(lineNo) +
                         ": expected key = value");
      continue;
    }
    const auto error = Apply(config, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    if (!error.empty())
      problems.push_back(std::string(name) + ":" + std::to_string(lineNo) + ": " + error);
  }
  return problems;
}

std::vector<std::string> ApplyConfigFile(TConfig& config, const std::string& folder) {
  std::ifstream in(folder + "orvena.conf", std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return ApplyConfigText(config, text.str());
}

std::vector<std::string> ConfigFilePaths() {
  const auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
  };
  std::vector<std::string> paths;
#ifdef _WIN32
  if (const auto common = env("PROGRAMDATA"); !common.empty())
    paths.push_back(common + "\\Orvena\\orvena.conf");
  paths.push_back(GetAppFolder() + "orvena.conf");
  if (const auto user = env("APPDATA"); !user.empty())
    paths.push_back(user + "\\Orvena\\orvena.conf");
#else
  paths.push_back("/etc/orvena/orvena.conf");
  paths.push_back(GetAppFolder() + "orvena.conf");
  // A relative XDG_CONFIG_HOME is to be ignored, as the XDG rules say.
  std::string user = env("XDG_CONFIG_HOME");
  if (user.empty() || user.front() != '/') {
    const auto home = env("HOME");
    user = home.empty() ? std::string() : home + "/.config";
  }
  if (!user.empty()) paths.push_back(user + "/Orvena/orvena.conf");
#endif
  return paths;
}

std::vector<std::string> ApplyConfigFiles(TConfig& config, const std::vector<std::string>& paths) {
  std::vector<std::string> problems;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    for (auto& problem : ApplyConfigText(config, text.str(), path))
      problems.push_back(std::move(problem));
  }
  return problems;
}

std::vector<std::string> ApplyInstallationConfig(TConfig& config) {
  return ApplyConfigFiles(config, ConfigFilePaths());
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args, TConfig defaults) {
  TCommandLine result;
  result.Config = std::move(defaults);
  std::size_t i = 0;
  if (i < args.size() && args[i] == "-o") {
    result.Config.TrafficLog = true;
    ++i;
  }
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help" || arg == "-h") {
      result.Help = true;
      continue;
    }
    if (arg == "--version") {
      result.Version = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) break;
    std::string key = arg.substr(2);
    std::string value;
    bool hasValue = false;
    if (const auto eq = key.find('='); eq != std::string::npos) {
      value = key.substr(eq + 1);
      key.resize(eq);
      hasValue = true;
    }
    if (!TakesValue(key)) break;  // not a global option: the command's own
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        result.Error = "option --" + key + " needs a value";
        return result;
      }
      value = args[++i];
    }
    if (auto error = Apply(result.Config, key, value); !error.empty()) {
      result.Error = "--" + error;
      return result;
    }
  }
  result.Rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return result;
}

std::string_view GlobalOptionsHelp() {
  return "Global options:\n"
         "  -o                          write the HTTP traffic log (first argument only)\n"
         "  --portal-host HOST          host name of the self-care portal\n"
         "  --portal-port PORT          its HTTPS port (443 when not given)\n"
         "  --portal-domain DOMAIN      cookie domain of the portal (default: host without "
         "its first label)\n"
         "  --update-host HOST[:PORT]   host of the update feed (plain HTTP)\n"
         "  --ca-file FILE              PEM certificates trusted besides the system's roots\n"
         "  --resolve HOST:PORT:ADDRESS connect to ADDRESS for HOST:PORT (repeatable)\n"
         "  --settings-dir DIR          settings folder instead of the per-user one\n"
         "  --update-check on|off       the window's update check at start-up (default on)\n"
         "  --history on|off            keep downloads in the statement history (default on)\n"
         "  --max-page-size SIZE        most a portal page may hold, decompressed (16M)\n"
         "  --max-feed-size SIZE        most the update feed may hold, decompressed (1M)\n"
         "  --help, --version           print and exit\n";
}

}  // namespace orvena
