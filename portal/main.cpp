// orvena-portal: the substitute self-care portal (HTTPS) and update feed (HTTP), driven by
// a scenario file. Prints its ports on one line, logs one line per request on stderr.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "common/app_folder.h"
#include "portal/http_server.h"
#include "portal/portal_site.h"
#include "portal/scenario.h"
#include "portal/scenario_lookup.h"
#include "portal/tls_identity.h"

namespace {

constexpr const char* kUsage =
    "Usage: orvena-portal --scenario FILE|NAME [OPTIONS]\n"
    "\n"
    "The substitute self-care portal (HTTPS) and update feed (HTTP), driven by a scenario.\n"
    "Prints \"orvena-portal: https-port=N http-port=M\" once it listens; SIGINT or SIGTERM\n"
    "stops it.\n"
    "\n"
    "Options:\n"
    "  --scenario FILE|NAME  the scenario to serve: a file, or the name of a shipped one\n"
    "  --host NAME           the portal host name (default moje.orvena.test)\n"
    "  --https-port N        port of the portal; 0 picks a free one (default 0)\n"
    "  --http-port M         port of the update feed; 0 picks a free one (default 0)\n"
    "  --ca-out FILE         write the throwaway CA certificate there\n"
    "  --bind ADDRESS        address to listen on (default 127.0.0.1)\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n";

struct TOptions {
  std::string Scenario, Host = "moje.orvena.test", CaOut, Bind = "127.0.0.1";
  int HttpsPort = 0, HttpPort = 0;
};

bool ParsePort(const std::string& text, int& port) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > 65535) return false;
  port = value;
  return true;
}

int Fail(const std::string& message) {
  std::cerr << "orvena-portal: " << message << "\n";
  return 2;
}

// A refused command line: one format, with the hint to --help.
int Refuse(const std::string& message) {
  return Fail(message + " (see orvena-portal --help)");
}

void PrintHelp(const std::string& appFolder) {
  std::cout << kUsage;
  const auto names = orvena::ShippedScenarioNames(appFolder);
  if (names.empty()) return;
  std::cout << "\nShipped scenarios (" << orvena::ShippedScenarioFolder(appFolder) << "):\n ";
  for (const auto& name : names) std::cout << " " << name;
  std::cout << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string appFolder = orvena::GetAppFolder();
  TOptions opt;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp(appFolder);
      return 0;
    }
    if (arg == "--version") {
      std::cout << "orvena-portal " ORVENA_VERSION "\n";
      return 0;
    }
    std::string value;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    } else if (arg == "--scenario" || arg == "--host" || arg == "--ca-out" || arg == "--bind" ||
               arg == "--https-port" || arg == "--http-port") {
      if (i + 1 >= argc) return Refuse("option " + arg + " needs a value");
      value = argv[++i];
    } else {
      return Refuse((arg.starts_with("-") ? "unknown option " : "unexpected argument ") + arg);
    }
    if (arg == "--scenario")
      opt.Scenario = value;
    else if (arg == "--host")
      opt.Host = value;
    else if (arg == "--ca-out")
      opt.CaOut = value;
    else if (arg == "--bind")
      opt.Bind = value;
    else if (arg == "--https-port" || arg == "--http-port") {
      if (!ParsePort(value, arg == "--https-port" ? opt.HttpsPort : opt.HttpPort))
        return Refuse("option " + arg + " needs a port from 0 to 65535, got \"" + value + "\"");
    } else
      return Refuse("unknown option " + arg);
  }
  if (opt.Scenario.empty()) return Refuse("--scenario is required");
  opt.Scenario = orvena::FindScenario(opt.Scenario, appFolder);
  if (std::error_code ec;
      opt.Scenario.find('/') == std::string::npos && !std::filesystem::exists(opt.Scenario, ec))
    return Refuse(opt.Scenario + ": no such file, nor a shipped scenario of that name");

  auto loaded = orvena::LoadScenario(opt.Scenario);
  if (!loaded.Scenario) return Fail(loaded.Error);

  // Signals are taken by sigwait below; block them before any thread starts.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  orvena::TTlsIdentity identity;
  try {
    identity = orvena::MakeTlsIdentity({opt.Host, "localhost", "127.0.0.1"});
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (!opt.CaOut.empty()) {
    std::ofstream ca(opt.CaOut, std::ios::binary | std::ios::trunc);
    ca << identity.CaCertPem;
    if (!ca.flush()) return Fail("cannot write " + opt.CaOut);
  }

  orvena::TPortalSite site(std::move(*loaded.Scenario), opt.Host);
  std::mutex logMutex;
  auto logger = [&logMutex](const char* scheme) {
    return [&logMutex, scheme](const orvena::THttpRequest& req, const orvena::THttpResponse& res) {
      // Method, address and outcome only: bodies (passwords, codes) never reach the log.
      std::string line = std::string("orvena-portal: ") + scheme + " " + req.Method + " " +
                         req.Target + " " +
                         (res.Drop ? std::string("-") : std::to_string(res.Status));
      if (!res.Note.empty()) line += " (" + res.Note + ")";
      line += "\n";
      std::lock_guard lock(logMutex);
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    };
  };
  orvena::THttpServer https([&site](const orvena::THttpRequest& r) { return site.HandlePortal(r); },
                            logger("https"), &identity);
  orvena::THttpServer http([&site](const orvena::THttpRequest& r) { return site.HandleFeed(r); },
                           logger("http"), nullptr);
  if (auto err = https.Listen(opt.Bind, opt.HttpsPort)) return Fail(*err);
  if (auto err = http.Listen(opt.Bind, opt.HttpPort)) return Fail(*err);
  https.Start();
  http.Start();

  std::printf("orvena-portal: https-port=%d http-port=%d\n", https.Port(), http.Port());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stopSignals, &sig);
  https.Stop();
  http.Stop();
  return 0;
}
