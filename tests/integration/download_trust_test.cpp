// orvena-cli download against orvena-portal without an extra CA file: the connection trusts
// the system's roots, found where OpenSSL finds them (here: the variables that move them).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "download_support.h"

namespace orvena::test {
namespace {

namespace fs = std::filesystem;

// The portal's global options without its CA file: only the system's roots are trusted.
std::vector<std::string> WithoutCaFile(std::vector<std::string> args) {
  const auto at = std::find(args.begin(), args.end(), "--ca-file");
  if (at != args.end()) args.erase(at, at + 2);
  return args;
}

TEST(DownloadTrustTest, SystemRootsFromTheHashedFolderElseTheBundle) {
  TPortal portal(ScenarioPath("demo"));
  TTempDir dir;
  const fs::path hashed = fs::path(dir.Path()) / "hashed";
  const fs::path empty = fs::path(dir.Path()) / "empty";
  const fs::path unrelated = fs::path(dir.Path()) / "unrelated";
  for (const auto& folder : {hashed, empty, unrelated}) fs::create_directories(folder);
  fs::copy_file(portal.CaFile(), hashed / "portal-ca.pem");
  const TProcessResult rehash = RunProcess("openssl", {"rehash", hashed.string()});
  ASSERT_EQ(rehash.ExitCode, 0) << rehash.Err;
  // A hashed folder of other roots: the bundle beside it is not read.
  std::ofstream(unrelated / "12345678.0") << "not the portal's CA\n";

  const struct {
    const char* What;
    std::string Folder, Bundle;
    int Exit;
  } cases[] = {
      {"the CA in the hashed folder", hashed.string(), "/nonexistent.pem", 0},
      {"the CA in one of the listed folders", empty.string() + ":" + hashed.string(),
       "/nonexistent.pem", 0},
      {"no hashed folder: the bundle", empty.string(), portal.CaFile(), 0},
      {"a hashed folder without the CA", unrelated.string(), portal.CaFile(), 1},
      {"the CA nowhere", empty.string(), "/nonexistent.pem", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TDownloadRun run =
        Download(WithoutCaFile(portal.ClientArgs()), {"--login", "demo", "--usage"}, "demo", "",
                 true, "C.UTF-8", {{"SSL_CERT_DIR", c.Folder}, {"SSL_CERT_FILE", c.Bundle}});
    EXPECT_EQ(run.Exit, c.Exit) << run.Err;
    const auto log = Entries(run.Out);
    ASSERT_GE(log.size(), 2u) << run.Stdout << run.Err;
    if (c.Exit == 0) {
      EXPECT_EQ(std::get<0>(log[1]), "Prihlásenie prebehlo úspešne");
    } else {
      EXPECT_NE(std::get<0>(log[1]).find("Certifikát servera nie je dôveryhodný"),
                std::string::npos)
          << std::get<0>(log[1]);
    }
  }
}

}  // namespace
}  // namespace orvena::test
