// The http-state cookie cases, served over loopback HTTP and fetched by the request worker
// with one new store per case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "net/cookie_manager.h"
#include "net/event_loop.h"
#include "raw_http_server.h"
#include "worker_runner.h"

namespace orvena {
namespace {

namespace fs = std::filesystem;
using testing_support::TRawHttpServer;

// The working group's cases, kept unchanged in the repository so that every checkout runs them.
const fs::path kSuite = fs::path(ORVENA_SOURCE_DIR) / "tests" / "data" / "http-state";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Serves NAME-test at /cookie-parser?NAME (a 302 when it carries a Location) and records the
// Cookie line that /cookie-parser-result?NAME receives.
class TSuiteServer {
 public:
  TSuiteServer() : server_([this](const std::string& head) { return Answer(head); }) {}

  int Port() const { return server_.Port(); }

  std::optional<std::string> Received(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto it = received_.find(name);
    if (it == received_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::string Answer(const std::string& head) {
    const auto firstSpace = head.find(' ');
    const auto secondSpace = head.find(' ', firstSpace + 1);
    const std::string target = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const auto question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string name = question == std::string::npos ? "" : target.substr(question + 1);
    if (path == "/cookie-parser") {
      const std::string lines = ReadFile(kSuite / "parser" / (name + "-test"));
      const bool redirect = lines.find("Location:") != std::string::npos;
      std::string answer = redirect ? "HTTP/1.1 302 Found\r\n" : "HTTP/1.1 200 OK\r\n";
      std::istringstream in(Replace(lines, ":8888/", ":" + std::to_string(Port()) + "/"));
      for (std::string line; std::getline(in, line);) answer += WithoutLineEnd(line) + "\r\n";
      return answer + "Content-Length: 0\r\nConnection: close\r\n\r\n";
    }
    if (path.starts_with("/cookie-parser-result")) {
      std::string cookie;
      std::istringstream in(head);
      for (std::string line; std::getline(in, line);)
        if (line.starts_with("Cookie:")) cookie = WithoutLineEnd(line);
      std::lock_guard lock(mutex_);
      received_[name] = cookie;
    }
    return "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }

  std::mutex mutex_;
  std::map<std::string, std::string> received_;
  TRawHttpServer server_;
};

// The Cookie line of NAME-expected; empty when it holds none (one file holds stray
// Set-Cookie lines where it means "no cookie").
std::string ExpectedCookieLine(const std::string& name) {
  std::istringstream in(ReadFile(kSuite / "parser" / (name + "-expected")));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Cookie:")) return WithoutLineEnd(line);
  return "";
}

// The cases were written when 2019 lay in the future; their dates are judged from 2012.
constexpr std::int64_t kSuiteNow = 1325376000;  // 2012-01-01 00:00:00 UTC

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kSuite / "parser", ec)) {
    const auto file = entry.path().filename().string();
    if (file.ends_with("-test")) names.push_back(file.substr(0, file.size() - 5));
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("");  // one case that reports the missing folder
  return names;
}

class CookieSuite : public testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<TSuiteServer>();
    loop_ = std::make_unique<TEventLoop>();
  }
  static void TearDownTestSuite() {
    loop_.reset();
    server_.reset();
  }

  static TNetSettings Settings() {
    TNetSettings settings;
    std::istringstream hosts(ReadFile(kSuite / "hosts"));
    for (std::string address, host; hosts >> address >> host;)
      settings.Resolve.push_back(host + ":" + std::to_string(server_->Port()) + ":" + address);
    return settings;
  }

  static std::shared_ptr<TCookieManager> NewStore() {
    return std::make_shared<TCookieManager>(TCookieManager::TNewCookieHandler{},
                                            [] { return kSuiteNow; });
  }

  static std::unique_ptr<TSuiteServer> server_;
  static std::unique_ptr<TEventLoop> loop_;
};

std::unique_ptr<TSuiteServer> CookieSuite::server_;
std::unique_ptr<TEventLoop> CookieSuite::loop_;

TEST_P(CookieSuite, SendsTheExpectedCookieHeader) {
  const std::string name = GetParam();
  ASSERT_FALSE(name.empty()) << "the http-state cases are missing from " << kSuite;
  const std::string lines = ReadFile(kSuite / "parser" / (name + "-test"));
  const std::string expected = ExpectedCookieLine(name);
  auto store = NewStore();

  if (lines.find('\0') != std::string::npos) {
    // libcurl refuses an answer whose header holds a NUL byte, so this case cannot travel;
    // the store gets its lines as a client that passed them on would hand them over.
    const std::string origin = "http://home.example.org:8888";
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("Set-Cookie:"))
        store->ReceiveSetCookie(origin + "/cookie-parser?" + name, line.substr(12));
    const auto header = store->CookieHeader(origin + "/cookie-parser-result?" + name);
    EXPECT_EQ(header.empty() ? "" : "Cookie: " + header, expected);
    return;
  }

  const auto settings = Settings();
  const std::string origin = "http://home.example.org:" + std::to_string(server_->Port());
  const auto first = testing_support::RunRequest(
      *loop_, settings, {origin + "/cookie-parser?" + name, "", "", store});
  ASSERT_TRUE(first.Success) << first.FailureDetail;
  if (!server_->Received(name)) {
    const auto second = testing_support::RunRequest(
        *loop_, settings, {origin + "/cookie-parser-result?" + name, "", "", store});
    ASSERT_TRUE(second.Success) << second.FailureDetail;
  }
  const auto received = server_->Received(name);
  ASSERT_TRUE(received.has_value()) << "the result address was never asked for";
  EXPECT_EQ(*received, expected) << "Set-Cookie lines:\n" << lines;
}

INSTANTIATE_TEST_SUITE_P(HttpState, CookieSuite, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string id = info.param.empty() ? "missing" : info.param;
                           for (auto& c : id)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return id;
                         });

}  // namespace
}  // namespace orvena
