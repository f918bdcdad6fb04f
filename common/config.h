// Installation settings: built-in defaults, then the "orvena.conf" files (the system's, the
// one beside the executable, the user's), then the global command-line options shared by
// the window program and orvena-cli.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace orvena {

// What one request may deliver after decompression, unless the installation says otherwise.
inline constexpr std::size_t kDefaultMaxPageSize = 16 * 1024 * 1024;
inline constexpr std::size_t kDefaultMaxFeedSize = 1024 * 1024;

struct TConfig {
  std::string PortalHost = "moje.orvena.sk";
  int PortalPort = 443;                         // 443 is left out of every address
  std::string PortalDomain;                     // empty: the portal host without its first label
  std::string UpdateHost = "update.orvena.sk";  // HOST or HOST:PORT, plain HTTP
  std::string HomePage = "https://www.orvena.sk/";
  std::string CaFile;                // extra PEM roots for HTTPS
  std::vector<std::string> Resolve;  // HOST:PORT:ADDRESS, as curl's --resolve
  std::string SettingsDir;           // empty: the per-user settings folder
  bool TrafficLog = false;           // "-o"
  bool UpdateCheck = true;           // update-check = on|off: the window's check at start-up
  bool History = true;               // history = on|off: keep every download in the history

  // The most one request may deliver after decompression: a portal page, the update feed.
  std::size_t MaxPageSize = kDefaultMaxPageSize;
  std::size_t MaxFeedSize = kDefaultMaxFeedSize;

  // "https://" + host, plus ":port" when the port is not 443.
  std::string PortalOrigin() const;
  // The domain of the cookie acceptance rule.
  std::string EffectivePortalDomain() const;
  // "http://" + update host.
  std::string UpdateOrigin() const;
};

// Applies "orvena.conf" lines (key = value; "#" or ";" starts a comment line). Keys are the
// global option names without the dashes. Returns one message per line that was not taken,
// each starting with `name` and the line number.
std::vector<std::string> ApplyConfigText(TConfig& config, std::string_view text,
                                         std::string_view name = "orvena.conf");

// Reads "orvena.conf" from the given folder when it exists.
std::vector<std::string> ApplyConfigFile(TConfig& config, const std::string& folder);

// The "orvena.conf" files of an installation in the order they apply, later ones winning:
// the system's (/etc/orvena; %PROGRAMDATA%\Orvena on Windows), the one beside the
// executable, the user's ($XDG_CONFIG_HOME/Orvena, else ~/.config/Orvena; %APPDATA%\Orvena).
std::vector<std::string> ConfigFilePaths();

// Applies each of `paths` that exists, in order; the messages name the file.
std::vector<std::string> ApplyConfigFiles(TConfig& config, const std::vector<std::string>& paths);

// The installation values both front ends start from: built-in defaults, then every file of
// ConfigFilePaths(). Returns the messages of lines that were not taken.
std::vector<std::string> ApplyInstallationConfig(TConfig& config);

struct TCommandLine {
  TConfig Config;
  std::vector<std::string> Rest;  // what is not a global option, in order
  bool Help = false;
  bool Version = false;
  std::string Error;     // not empty: the line is refused, with this message
  std::string HelpText;  // the window program's help, for Help
};

// Parses the window program's command line, "[-o] [GLOBAL OPTIONS]", on top of `defaults`:
// "--opt value" and "--opt=value", "-o" anywhere. Whatever is no global option goes to Rest.
TCommandLine ParseCommandLine(const std::vector<std::string>& args, TConfig defaults);

// Declares the global options (-o, --help, --version and the settings) on a CLI11 app, so
// that both front ends take the same ones: each value given goes into `config` (which must
// outlive the parse) by the rules of the configuration files. --version ends the parse with
// CLI::CallForVersion carrying `version`. Help texts are Slovak.
void AddGlobalOptions(CLI::App& app, TConfig& config, const std::string& version = {});

// The message of a refused command line, in Slovak, without the program's name.
std::string CommandLineErrorText(const CLI::Error& error);

// The checks both front ends make before the first request, so that a wrong setting is
// refused at once instead of failing a session later: every --resolve ADDRESS is an IP
// address, and a --ca-file is a file that can be read. One message per fault (Slovak).
std::vector<std::string> CheckConfig(const TConfig& config);

}  // namespace orvena
