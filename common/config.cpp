#include "common/config.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    if (v.empty()) return "portal-host potrebuje názov servera";
    config.PortalHost = v;
  } else if (key == "portal-port") {
    if (!ParsePort(value, config.PortalPort)) return "portal-port potrebuje port od 1 do 65535";
  } else if (key == "portal-domain") {
    config.PortalDomain = v;
  } else if (key == "update-host") {
    if (v.empty()) return "update-host potrebuje HOST[:PORT]";
    config.UpdateHost = v;
  } else if (key == "home-page") {
    config.HomePage = v;
  } else if (key == "ca-file") {
    config.CaFile = v;
  } else if (key == "resolve") {
    if (!ValidResolve(value)) return "resolve potrebuje HOST:PORT:ADDRESS, nie \"" + v + "\"";
    config.Resolve.push_back(v);
  } else if (key == "max-page-size" || key == "max-feed-size") {
    if (!ParseSize(value, key == "max-page-size" ? config.MaxPageSize : config.MaxFeedSize))
      return std::string(key) + " potrebuje veľkosť v bajtoch, alebo s K, M či G, nie \"" + v +
             "\"";
  } else if (key == "settings-dir") {
    if (v.empty()) return "settings-dir potrebuje priečinok";
    config.SettingsDir = v;
  } else if (key == "update-check") {
    if (v != "on" && v != "off") return "update-check potrebuje on alebo off";
    config.UpdateCheck = v == "on";
  } else if (key == "history") {
    if (v != "on" && v != "off") return "history potrebuje on alebo off";
    config.History = v == "on";
  } else {
    return "neznáme nastavenie \"" + std::string(key) + "\"";
  }
  return {};
}

// The global options: key (the option name without dashes), value name, help text.
struct TGlobalOption {
  std::string_view Key, Value, Help;
};
constexpr TGlobalOption kGlobalOptions[] = {
    {"portal-host", "HOST", "názov servera samoobslužného portálu"},
    {"portal-port", "PORT", "jeho port HTTPS (bez voľby 443)"},
    {"portal-domain", "DOMAIN", "doména portálu pre cookies (inak názov servera bez prvej časti)"},
    {"update-host", "HOST[:PORT]", "server, ktorý oznamuje novú verziu (HTTP)"},
    {"ca-file", "FILE", "certifikáty PEM, ktorým HTTPS verí popri systémových"},
    {"resolve", "HOST:PORT:ADDRESS", "HOST:PORT sa pripája na ADDRESS (aj viackrát)"},
    {"settings-dir", "DIR", "priečinok s nastaveniami namiesto priečinka používateľa"},
    {"update-check", "on|off", "kontrola novej verzie pri štarte okna (predvolene on)"},
    {"history", "on|off", "ukladanie stiahnutých výpisov do histórie (predvolene on)"},
    {"max-page-size", "SIZE", "najviac bajtov jednej stránky portálu (K, M, G; predvolene 16M)"},
    {"max-feed-size", "SIZE", "najviac bajtov informácie o novej verzii (predvolene 1M)"},
};

constexpr const char* kGlobalGroup = "Globálne voľby";

// A refused value on the command line: the message of the configuration files, which
// starts with the key, made to name the option.
[[noreturn]] void Refuse(const std::string& message) {
  throw CLI::ValidationError("--" + message);
}

// The part of a CLI11 message after "prefix", up to `end` (or the end).
std::string After(const std::string& text, std::string_view prefix, std::string_view end = {}) {
  const auto at = text.find(prefix);
  if (at == std::string::npos) return {};
  std::string rest = text.substr(at + prefix.size());
  if (!end.empty()) rest = rest.substr(0, rest.find(end));
  return rest;
}

template <class TKind>
bool Is(const CLI::Error& error) {
  return dynamic_cast<const TKind*>(&error) != nullptr;
}

bool IsIpAddress(std::string address) {
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  unsigned char bytes[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, address.c_str(), bytes) == 1 ||
         ::inet_pton(AF_INET6, address.c_str(), bytes) == 1;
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
                         ": čaká sa kľúč = hodnota");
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
  CLI::App app("Stiahne výpisy zo samoobslužného portálu Orvena a ukáže ich v okne.", "orvena");
  app.get_formatter()->label("Usage", "Použitie");
  app.get_formatter()->label("OPTIONS", "VOĽBY");
  app.get_formatter()->column_width(31);
  app.allow_extras();
  AddGlobalOptions(app, result.Config);
  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    result.Rest = app.remaining();
  } catch (const CLI::CallForHelp&) {
    result.Help = true;
    result.HelpText = app.help();
  } catch (const CLI::CallForVersion&) {
    result.Version = true;
  } catch (const CLI::ParseError& error) {
    result.Error = CommandLineErrorText(error);
  }
  return result;
}

void AddGlobalOptions(CLI::App& app, TConfig& config, const std::string& version) {
  app.set_help_flag("-h,--help", "vypíše túto pomoc a skončí")->group(kGlobalGroup);
  app.set_version_flag("--version", version, "vypíše verziu a skončí")->group(kGlobalGroup);
  app.add_flag("-o", config.TrafficLog, "zapisuje HTTP komunikáciu do logs/HOST.log")
      ->group(kGlobalGroup);
  for (const TGlobalOption& option : kGlobalOptions) {
    const std::string_view key = option.Key;
    app.add_option(
           "--" + std::string(key),
           [&config, key](const CLI::results_t& values) {
             // Every value in command-line order: a later one wins, --resolve adds up.
             for (const auto& value : values)
               if (auto error = Apply(config, key, value); !error.empty()) Refuse(error);
             return true;
           },
           std::string(option.Help))
        ->type_name(std::string(option.Value))
        ->type_size(1)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(kGlobalGroup);
  }
}

std::string CommandLineErrorText(const CLI::Error& error) {
  // CLI11 words its messages in English; the common ones are said again here. Some name
  // the app instead of the kind of error, so the kind is told by the type.
  const std::string text = error.what();
  if (Is<CLI::ExtrasError>(error)) {
    // The extra arguments, last first: the first one given is the one to name.
    std::string first = After(text, ": ");
    if (const auto blank = first.rfind(' '); blank != std::string::npos)
      first = first.substr(blank + 1);
    if (first.size() > 1 && first.front() == '-')
      return "neznáma voľba " + first.substr(0, first.find('='));
    return "nadbytočný argument \"" + first + "\"";
  }
  if (Is<CLI::ArgumentMismatch>(error)) {
    std::string option = text.substr(0, text.find(':'));
    if (text.rfind("Expected ", 0) == 0) option = After(text, " arguments to ", ",");
    return option + " potrebuje hodnotu";
  }
  if (Is<CLI::RequiredError>(error)) {
    if (text.rfind("A subcommand", 0) == 0) return "chýba príkaz";
    if (const auto at = text.find(" is required"); at != std::string::npos)
      return "chýba " + text.substr(0, at);
  }
  if (Is<CLI::ExcludesError>(error)) {
    if (const auto at = text.find(" excludes "); at != std::string::npos)
      return text.substr(0, at) + " a " + text.substr(at + 10) + " nemožno použiť spolu";
  }
  if (Is<CLI::RequiresError>(error)) {
    if (const auto at = text.find(" requires "); at != std::string::npos)
      return text.substr(0, at) + " sa dá použiť len s " + text.substr(at + 10);
  }
  if (Is<CLI::ConversionError>(error)) {
    if (text.find("too many inputs for a flag") != std::string::npos ||
        text.find("Should be true/false") != std::string::npos)
      return text.substr(0, text.find(':')) + " neberie hodnotu";
    const std::string what = After(text, "Could not convert: ");
    if (const auto eq = what.find(" = "); eq != std::string::npos)
      return what.substr(0, eq) + ": neplatná hodnota \"" + what.substr(eq + 3) + "\"";
  }
  return text;  // our own messages (ValidationError), and what CLI11 seldom says
}

std::vector<std::string> CheckConfig(const TConfig& config) {
  std::vector<std::string> problems;
  for (const std::string& entry : config.Resolve) {
    // HOST:PORT:ADDRESS[,ADDRESS...]; the shape was checked when the value was taken.
    const auto first = entry.find(':');
    const auto second = first == std::string::npos ? first : entry.find(':', first + 1);
    std::string_view addresses = second == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(entry).substr(second + 1);
    do {
      const std::string address(addresses.substr(0, addresses.find(',')));
      if (!IsIpAddress(address)) {
        problems.push_back("--resolve " + entry + ": \"" + address + "\" nie je IP adresa");
        break;
      }
      addresses.remove_prefix(std::min(addresses.size(), address.size() + 1));
    } while (!addresses.empty());
  }
  if (!config.CaFile.empty()) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto status = fs::status(config.CaFile, ec);
    const std::string what = "--ca-file " + config.CaFile + ": ";
    if (!fs::exists(status)) {
      problems.push_back(what + "súbor s certifikátmi neexistuje");
    } else if (!fs::is_regular_file(status)) {
      problems.push_back(what + "nie je súbor s certifikátmi");
    } else if (std::FILE* file = std::fopen(config.CaFile.c_str(), "rb"); file == nullptr) {
      problems.push_back(what + "súbor s certifikátmi sa nedá čítať (" + std::strerror(errno) +
                         ")");
    } else {
      std::fclose(file);
    }
  }
  return problems;
}

}  // namespace orvena
