// orvena-cli request against a loopback HTTPS server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tls_server.h"

namespace orvena {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TRun {
  int Status = -1;
  std::string Out, Err;
};

class CliRequest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ =
        std::make_unique<testing_support::TTlsServer>(std::vector<std::string>{"moje.orvena.test"});
    auto& http = server_->Http();
    http.Get("/utf", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<meta charset=\"utf-8\"><p>\xC5\xA1\xC3\xA1</p>", "text/html");
    });
    http.Post("/echo-body", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + ":" + req.body + "\n", "text/plain");
    });
    http.Get("/echo-body", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + ":" + req.get_header_value("Referer") + "\n", "text/plain");
    });
    http.Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "c=1; Domain=.orvena.test");
      res.set_content("set", "text/plain");
    });
    http.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    http.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_->Start();
    folder_ = fs::temp_directory_path() / ("orvena-cli-request-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "ca.pem") << server_->Identity().CaCertPem;
  }
  static void TearDownTestSuite() {
    server_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  static std::string Url(const std::string& path) {
    return "https://moje.orvena.test:" + std::to_string(server_->Port()) + path;
  }

  // Runs orvena-cli with the test CA and name, then the given arguments.
  static TRun Cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {
        ORVENA_CLI_EXE,
        "--portal-host",
        "moje.orvena.test",
        "--ca-file",
        (folder_ / "ca.pem").string(),
        "--resolve",
        "moje.orvena.test:" + std::to_string(server_->Port()) + ":127.0.0.1",
        "--settings-dir",
        folder_.string(),
        "request"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto out = folder_ / "out", err = folder_ / "err";
    const pid_t child = ::fork();
    if (child == 0) {
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      if (!std::freopen(out.c_str(), "wb", stdout) || !std::freopen(err.c_str(), "wb", stderr))
        ::_exit(127);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
  }

  static inline std::unique_ptr<testing_support::TTlsServer> server_;
  static inline fs::path folder_;
};

TEST_F(CliRequest, WritesEachPageInOrder) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"converted to UTF-8, separated",
       {Url("/utf"), Url("/set"), Url("/cookie")},
       "<meta charset=\"utf-8\"><p>\xC5\xA1\xC3\xA1</p>\n----\nset\n----\nc=1"},
      {"raw Windows-1250", {"--raw", Url("/utf")}, "<meta charset=\"utf-8\"><p>\x9A\xE1</p>"},
      {"body to the first URL only, referer to all",
       {"--post", "a=1&b=%C5", "--referer", "https://r.test/", Url("/echo-body"),
        Url("/echo-body")},
       "POST:a=1&b=%C5\n----\nGET:https://r.test/\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = Cli(c.args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, c.out);
  }
}

TEST_F(CliRequest, FailedRequestStopsWithTheConnectionErrorText) {
  server_->ClearSeen();
  const auto run = Cli({Url("/utf"), Url("/missing"), Url("/cookie")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(
      run.Err.find("Chyba v spojení so serverom (Error: HTTP/1.1 404 Not Found | ErrorCode: 404)"),
      std::string::npos)
      << run.Err;
  // The first page was written; the third URL was never asked for.
  EXPECT_EQ(run.Out.find("----"), std::string::npos);
  for (const auto& seen : server_->Seen()) EXPECT_NE(seen.Target, "/cookie");
}

TEST_F(CliRequest, RefusedRequestsAreExplained) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* cause;
  } cases[] = {
      {"a certificate that does not name the host",
       {"https://127.0.0.1:" + std::to_string(server_->Port()) + "/utf"},
       "(Error: Názov servera nezodpovedá certifikátu: SSL: "},
      {"a line break in the Referer",
       {"--referer", "https://r.test/\r\nX-Injected: 1", Url("/echo-body")},
       "(Error: Hlavička požiadavky obsahuje riadiace znaky: Referer | ErrorCode: 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_->ClearSeen();
    const auto run = Cli(c.args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find(std::string("Chyba v spojení so serverom ") + c.cause),
              std::string::npos)
        << run.Err;
    EXPECT_TRUE(run.Out.empty());
    EXPECT_TRUE(server_->Seen().empty());
  }
}

TEST_F(CliRequest, BadArgumentsExitWithTwo) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{}, {"--post"}, {"--bogus", Url("/utf")}}) {
    const auto run = Cli(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("(pomoc: orvena-cli request --help)\n"), std::string::npos) << run.Err;
    EXPECT_TRUE(run.Out.empty());
  }
}

}  // namespace
}  // namespace orvena
