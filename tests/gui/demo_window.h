// The start of a window test against orvena-portal: its command line with a settings folder
// of the test's own, and the demo account of the shipped scenarios.
#pragma once

#include <string>
#include <vector>

#include "accounts/konto.h"
#include "common/config.h"
#include "tests/support/portal_process.h"

namespace orvena::test {

// The demo account, downloading every statement.
inline TKonto DemoKonto() {
  TKonto demo;
  demo.Login = "demo";
  demo.Pass = "demo";
  demo.Orvena = demo.Faktury = demo.Rychly = true;
  demo.SN = "ZTE0012345";
  return demo;
}

// The window's command line for `portal`, with `settingsDir` as the settings folder.
inline TCommandLine PortalCommandLine(const TPortal& portal, const std::string& settingsDir) {
  std::vector<std::string> args = portal.ClientArgs();
  args.insert(args.end(), {"--settings-dir", settingsDir});
  return ParseCommandLine(args, TConfig{});
}

}  // namespace orvena::test
