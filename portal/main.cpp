// orvena-portal: the substitute self-care portal (HTTPS) and update feed (HTTP), driven by
// a scenario file. Prints its ports on one line, logs one line per request on stderr.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "portal/http_server.h"
#include "portal/portal_site.h"
#include "portal/scenario.h"
#include "portal/tls_identity.h"

namespace {

constexpr const char* kUsage =
    "usage: orvena-portal --scenario FILE [--host NAME] [--https-port N] [--http-port M]\n"
    "                     [--ca-out FILE] [--bind ADDRESS]\n";

struct TOptions {
  std::string Scenario, Host = "moje.orvena.test", CaOut, Bind = "127.0.0.1";
  int HttpsPort = 0, HttpPort = 0;
};

bool ParsePort(const std::string& text, int& port) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size() || value < 0 || value > 65535) return false;
    port = value;
    return true;
  } catch (...) {
    return false;
  }
}

int Fail(const std::string& message) {
  std::cerr << "orvena-portal: " << message << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions opt;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (i + 1 >= argc) return Fail("option " + arg + " needs a value\n" + kUsage);
    const std::string value = argv[++i];
    if (arg == "--scenario")
      opt.Scenario = value;
    else if (arg == "--host")
      opt.Host = value;
    else if (arg == "--ca-out")
      opt.CaOut = value;
    else if (arg == "--bind")
      opt.Bind = value;
    else if (arg == "--https-port" && ParsePort(value, opt.HttpsPort))
      continue;
    else if (arg == "--http-port" && ParsePort(value, opt.HttpPort))
      continue;
    else
      return Fail("bad option " + arg + " " + value + "\n" + kUsage);
  }
  if (opt.Scenario.empty()) return Fail(std::string("--scenario is required\n") + kUsage);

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
