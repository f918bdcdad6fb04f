// The request worker against a loopback HTTPS server with a throwaway CA.
#include "net/http_thread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/text.h"
#include "compress.h"
#include "net/cookie_manager.h"
#include "net/event_loop.h"
#include "raw_http_server.h"
#include "tls_server.h"
#include "worker_runner.h"

namespace orvena {
namespace {

namespace fs = std::filesystem;
using testing_support::RunRequest;
using testing_support::TOutcome;
using testing_support::TRawHttpServer;
using testing_support::TRequest;
using testing_support::TTlsServer;

constexpr const char* kHost = "moje.orvena.test";
constexpr const char* kOtherHost = "other.orvena.test";
constexpr const char* kWrongHost = "wrong.orvena.test";  // resolves here, not in the certificate

const std::string kUtf8Text = "\xC4\xBE\xC5\xA1\xC4\x8D";  // "ľšč"
const std::string kCp1250Text(std::string("ľšč"_w));

// An answer with the status line, Content-Length matching the body as sent, and more headers.
std::string RawAnswer(const std::string& body, const std::string& headers = {},
                      const std::string& status = "200 OK") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         headers + "Connection: close\r\n\r\n" + body;
}

std::string PathOf(const std::string& head) {
  const auto start = head.find(' ') + 1;
  return head.substr(start, head.find(' ', start) - start);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class HttpThread : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ =
        std::make_unique<TTlsServer>(std::vector<std::string>{kHost, kOtherHost, "127.0.0.1"});
    Routes(server_->Http());
    port_ = server_->Start();
    folder_ = fs::temp_directory_path() / ("orvena-net-test-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    caFile_ = (folder_ / "ca.pem").string();
    std::ofstream(caFile_) << server_->Identity().CaCertPem;
  }
  static void TearDownTestSuite() {
    server_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  void SetUp() override { server_->ClearSeen(); }

  static std::string Origin(const std::string& host = kHost) {
    return "https://" + host + ":" + std::to_string(port_);
  }

  static TNetSettings Settings() {
    TNetSettings settings;
    settings.CaFile = caFile_;
    for (const char* host : {kHost, kOtherHost, kWrongHost})
      settings.Resolve.push_back(std::string(host) + ":" + std::to_string(port_) + ":127.0.0.1");
    settings.LogFolder = folder_.string();
    return settings;
  }

  TOutcome Run(const TRequest& request, const TNetSettings& settings = Settings()) {
    return RunRequest(loop_, settings, request);
  }

  // "METHOD target" of every request the server saw, in order.
  static std::vector<std::string> SeenRequests() {
    std::vector<std::string> lines;
    for (const auto& seen : server_->Seen()) lines.push_back(seen.Method + " " + seen.Target);
    return lines;
  }

  static void Routes(httplib::SSLServer& http) {
    http.Get("/charset/quoted", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<meta charset=\"utf-8\"><p>" + kUtf8Text + "</p>", "text/html");
    });
    http.Get("/charset/bare", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<meta content=\"text/html; CHARSET=UTF-8\"><p>" + kUtf8Text + "</p>",
                      "text/html");
    });
    http.Get("/charset/unknown", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<meta charset=\"x-unheard-of\"><p>\xE9</p>", "text/html");
    });
    // The header names a character set; only the body counts.
    http.Get("/charset/none", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("<p>\x81\x00\xC4\xBE</p>", 11), "text/html; charset=utf-8");
    });
    http.Get("/upper", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<HTML><META HTTP-EQUIV=\"REFRESH\" CONTENT=\"0;URL=" + Origin() + "/second\"></HTML>",
          "text/html");
    });
    http.Get("/second", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("second page", "text/html");
    });
    http.Get("/dir/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<meta http-equiv=\"refresh\" content=\"5;url=/word\" />", "text/html");
    });
    http.Get("/dir/word", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("word page x=" + req.get_param_value("x"), "text/html");
    });
    http.Post("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<meta http-equiv=\"refresh\" content=\"0;url=/after\">", "text/html");
    });
    http.Post("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/after", 302);
    });
    http.Get("/moved-to-dir", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/dir/page?x=2", 302);
    });
    http.Get("/after", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("after page", "text/html");
    });
    http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("gone", "text/plain");
    });
    http.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<meta http-equiv=\"refresh\" content=\"0;url=/loop\">", "text/html");
    });
    http.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/octet-stream", [](size_t, httplib::DataSink& sink) {
            // 64 KiB every 20 ms: the whole body would take minutes.
            static const std::string chunk(65536, 'x');
            for (int i = 0; i < 10000; ++i) {
              if (!sink.write(chunk.data(), chunk.size())) return false;
              slowChunks_++;
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            sink.done();
            return true;
          });
    });
    http.Get("/domain-cookie", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "sid=abc; Domain=.orvena.test; Path=/; Secure");
      res.set_content("ok", "text/plain");
    });
    http.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    http.Get("/hop1", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "hop=1");
      res.set_redirect("/hop2", 302);
    });
    http.Get("/hop2", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    http.Post("/form", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "back=zpatky");
      res.set_content("<p>signed in</p>", "text/html");
    });
    http.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("root", "text/plain");
    });
  }

  TEventLoop loop_;
  static inline std::unique_ptr<TTlsServer> server_;
  static inline int port_ = 0;
  static inline fs::path folder_;
  static inline std::string caFile_;
  static inline std::atomic<int> slowChunks_{0};
};

TEST_F(HttpThread, ConvertsThePageByTheCharsetItsBodyNames) {
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"/charset/quoted", "<meta charset=\"utf-8\"><p>" + kCp1250Text + "</p>"},
      {"/charset/bare", "<meta content=\"text/html; CHARSET=UTF-8\"><p>" + kCp1250Text + "</p>"},
      {"/charset/unknown", "<meta charset=\"x-unheard-of\"><p>\xE9</p>"},  // as ISO-8859-1
      {"/charset/none", std::string("<p>\x81\x00\xC4\xBE</p>", 11)},       // byte for byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto outcome = Run({Origin() + c.path});
    ASSERT_TRUE(outcome.Success) << outcome.FailureDetail;
    EXPECT_EQ(outcome.Response, c.expected);
  }
}

TEST_F(HttpThread, FollowsRefreshTagsAndRedirectsWithGet) {
  const struct {
    const char* what;
    std::string url;
    std::string post;
    std::string response;
    std::vector<std::string> requests;
  } cases[] = {
      {"refresh in capitals, absolute target",
       Origin() + "/upper",
       "",
       "second page",
       {"GET /upper", "GET /second"}},
      {"relative target keeps directory and query",
       Origin() + "/dir/page?x=1",
       "",
       "word page x=1",
       {"GET /dir/page?x=1", "GET /dir/word?x=1"}},
      {"a form post answered by a refresh",
       Origin() + "/login",
       "a=1",
       "after page",
       {"POST /login", "GET /after"}},
      {"relative target on a page reached by a redirect",
       Origin() + "/moved-to-dir",
       "",
       "word page x=2",
       {"GET /moved-to-dir", "GET /dir/page?x=2", "GET /dir/word?x=2"}},
      {"a form post answered by 302",
       Origin() + "/moved",
       "a=1",
       "after page",
       {"POST /moved", "GET /after"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_->ClearSeen();
    const auto outcome = Run({c.url, c.post});
    ASSERT_TRUE(outcome.Success) << outcome.FailureDetail;
    EXPECT_EQ(outcome.Response, c.response);
    EXPECT_EQ(SeenRequests(), c.requests);
  }
}

TEST_F(HttpThread, HttpErrorIsTriedThreeTimesAndReported) {
  const auto outcome = Run({Origin() + "/missing"});
  EXPECT_FALSE(outcome.Success);
  EXPECT_EQ(outcome.Calls, 1);
  EXPECT_EQ(outcome.ErrorCode, 404);
  EXPECT_EQ(outcome.ErrorMessage, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(SeenRequests(),
            (std::vector<std::string>{"GET /missing", "GET /missing", "GET /missing"}));
}

TEST_F(HttpThread, EndlessRefreshChainEndsAsFailedAttempts) {
  const auto outcome = Run({Origin() + "/loop"});
  EXPECT_FALSE(outcome.Success);
  EXPECT_EQ(outcome.ErrorCode, 0);
  // Each attempt follows 15 refreshes and gives up on the 16th page.
  EXPECT_EQ(SeenRequests().size(), 3u * 16u);
}

TEST_F(HttpThread, CancelDuringASlowBodyEndsWithoutAnotherAttempt) {
  slowChunks_ = 0;
  TRequest request{Origin() + "/slow"};
  request.WhileRunning = [](TEventLoop& loop, THttpThread& worker, const TOutcome& soFar) {
    loop.RunUntil([&] { return slowChunks_ >= 2 || soFar.Done; }, std::chrono::seconds(30));
    if (!soFar.Done) worker.Cancel();
  };
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = Run(request);
  EXPECT_FALSE(outcome.Success);
  EXPECT_EQ(outcome.Calls, 1);
  // The server records a request once its answer has ended.
  loop_.RunUntil([] { return !server_->Seen().empty(); }, std::chrono::seconds(30));
  EXPECT_EQ(SeenRequests(), std::vector<std::string>{"GET /slow"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_LT(slowChunks_.load(), 10000);
}

TEST_F(HttpThread, SilentServerFailsEveryAttemptByTheReadTimeOut) {
  std::atomic<int> asked{0};
  TRawHttpServer silent([&](const std::string&) {
    ++asked;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return std::string();  // closes without a word, long after the client gave up
  });
  TNetSettings settings;
  settings.ReadTimeout = std::chrono::milliseconds(300);
  const auto outcome = Run({"http://127.0.0.1:" + std::to_string(silent.Port()) + "/"}, settings);
  EXPECT_FALSE(outcome.Success);
  EXPECT_EQ(outcome.ErrorCode, 0);
  EXPECT_EQ(outcome.ErrorMessage.rfind(std::string("Server neodpovedá: "_w), 0), 0u)
      << outcome.ErrorMessage;
  EXPECT_NE(outcome.FailureDetail.find("time-out"), std::string::npos) << outcome.FailureDetail;
  // The server takes one connection at a time; the later attempts wait in its backlog.
  for (int i = 0; i < 100 && asked < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(asked.load(), 3);
}

TEST_F(HttpThread, BytesArrivingMoreOftenThanTheTimeOutKeepTheTransferAlive) {
  // Eight bytes every 150 ms: the header lines alone take longer than the time-out.
  const std::string answer = RawAnswer("slow but steady", "X-Padding: 0123456789abcdef\r\n");
  TRawHttpServer trickle([&](const std::string&) { return answer; }, 8,
                         std::chrono::milliseconds(150));
  TNetSettings settings;
  settings.ReadTimeout = std::chrono::milliseconds(500);
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = Run({"http://127.0.0.1:" + std::to_string(trickle.Port()) + "/"}, settings);
  EXPECT_TRUE(outcome.Success) << outcome.ErrorMessage;
  EXPECT_EQ(outcome.Response, "slow but steady");
  EXPECT_GT(std::chrono::steady_clock::now() - started, 2 * settings.ReadTimeout);
}

TEST_F(HttpThread, SendsAddressesAsABrowserDoes) {
  std::mutex mutex;
  std::vector<std::string> lines;
  TRawHttpServer server([&](const std::string& head) {
    {
      std::lock_guard lock(mutex);
      lines.push_back(head.substr(0, head.find("\r\n")));
    }
    if (PathOf(head) == "/refresh")
      return RawAnswer(R"(<meta http-equiv="refresh" content="0;url=/next page#1">)");
    return RawAnswer("ok");
  });
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
  const struct {
    const char* what;
    std::string path;
    std::vector<std::string> sent;
  } cases[] = {
      {"a blank", "/a b?root=x y", {"/a%20b?root=x%20y"}},
      {"a hash is data", "/p?root=x#y", {"/p?root=x%23y"}},
      {"control bytes", "/c\t\x7F", {"/c%09%7F"}},
      {"everything else as it is", "/%41|{}^`\"<>\\", {"/%41|{}^`\"<>\\"}},
      // The client encodes bytes from 0x80 up itself.
      {"Windows-1250 letters", "/\xE1\x9A", {"/%e1%9a"}},
      {"a refresh target with a blank and a hash", "/refresh", {"/refresh", "/next%20page%231"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(mutex);
      lines.clear();
    }
    const auto outcome = Run({origin + c.path}, TNetSettings{});
    EXPECT_TRUE(outcome.Success) << outcome.ErrorMessage;
    std::vector<std::string> expected;
    for (const auto& target : c.sent) expected.push_back("GET " + target + " HTTP/1.1");
    std::lock_guard lock(mutex);
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(HttpThread, ReportsTheCauseOfEachKindOfFailure) {
  const std::string otherCa = (folder_ / "other-ca.pem").string();
  std::ofstream(otherCa) << MakeOtherCaCertPem();
  const std::string textFile = (folder_ / "not-pem.txt").string();
  std::ofstream(textFile) << "no certificate here\n";
  int closedPort = 0;
  {
    TRawHttpServer probe([](const std::string&) { return std::string(); });
    closedPort = probe.Port();
  }
  // A label longer than 63 characters: the resolver refuses it without asking anyone.
  const std::string unknownHost = std::string(64, 'x') + ".test";
  const auto with = [](auto change) {
    auto settings = Settings();
    change(settings);
    return settings;
  };
  const struct {
    const char* what;
    std::string url;
    TNetSettings settings;
    std::string referer;
    std::string cause;  // Windows-1250
    int errorCode;
  } cases[] = {
      {"issuer not trusted", Origin() + "/second",
       with([&](TNetSettings& s) { s.CaFile = otherCa; }), "",
       std::string("Certifikát servera nie je dôveryhodný"_w), 0},
      {"system roots only", Origin() + "/second", with([](TNetSettings& s) { s.CaFile.clear(); }),
       "", std::string("Certifikát servera nie je dôveryhodný"_w), 0},
      {"name not in the certificate", Origin(kWrongHost) + "/second", Settings(), "",
       std::string("Názov servera nezodpovedá certifikátu"_w), 0},
      {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/", Settings(), "",
       std::string("Server odmietol spojenie"_w), ECONNREFUSED},
      {"host not found", "http://" + unknownHost + "/", Settings(), "",
       std::string("Server sa nenašiel"_w), 0},
      {"CA file missing", Origin() + "/second",
       with([&](TNetSettings& s) { s.CaFile = (folder_ / "missing.pem").string(); }), "",
       std::string("Súbor s dôveryhodnými certifikátmi sa nedá použiť"_w), 0},
      {"CA file without a certificate", Origin() + "/second",
       with([&](TNetSettings& s) { s.CaFile = textFile; }), "",
       std::string("Súbor s dôveryhodnými certifikátmi sa nedá použiť"_w), 0},
      {"a line break in the Referer", Origin() + "/second", Settings(),
       "https://r.test/\r\nX-Injected: 1",
       std::string("Hlavička požiadavky obsahuje riadiace znaky"_w), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_->ClearSeen();
    const auto outcome = Run({c.url, "", c.referer}, c.settings);
    EXPECT_FALSE(outcome.Success);
    EXPECT_EQ(outcome.ErrorCode, c.errorCode);
    // The cause, then the transport's own words.
    EXPECT_EQ(outcome.ErrorMessage.rfind(c.cause + ": ", 0), 0u) << outcome.ErrorMessage;
    EXPECT_GT(outcome.ErrorMessage.size(), c.cause.size() + 2);
    EXPECT_TRUE(server_->Seen().empty());
  }
}

TEST_F(HttpThread, CompressedBodyMustBeWhole) {
  std::string page;
  for (int i = 0; i < 2000; ++i) page += "<tr><td>row " + std::to_string(i) + "</td></tr>";
  using testing_support::Compress;
  using testing_support::Cut;
  const std::map<std::string, std::string> answers = {
      {"/gzip", RawAnswer(Compress(page, "gzip"), "Content-Encoding: gzip\r\n")},
      {"/deflate", RawAnswer(Compress(page, "deflate"), "Content-Encoding: deflate\r\n")},
      {"/raw-deflate", RawAnswer(Compress(page, "raw"), "Content-Encoding: deflate\r\n")},
      {"/gzip-cut", RawAnswer(Cut(Compress(page, "gzip"), 80), "Content-Encoding: gzip\r\n")},
      {"/deflate-cut",
       RawAnswer(Cut(Compress(page, "deflate"), 80), "Content-Encoding: deflate\r\n")},
      {"/damaged", RawAnswer("<html>not gzip</html>", "Content-Encoding: gzip\r\n")},
      {"/unknown", RawAnswer(page, "Content-Encoding: br\r\n")},
  };
  std::mutex mutex;
  std::map<std::string, int> asked;
  TRawHttpServer server([&](const std::string& head) {
    std::lock_guard lock(mutex);
    ++asked[PathOf(head)];
    const auto it = answers.find(PathOf(head));
    return it == answers.end() ? RawAnswer("", "", "404 Not Found") : it->second;
  });
  const struct {
    const char* path;
    std::string cause;  // empty: delivered whole
  } cases[] = {
      {"/gzip", ""},
      {"/deflate", ""},
      {"/raw-deflate", ""},
      {"/gzip-cut", std::string("Odpoveď servera je neúplná"_w)},
      {"/deflate-cut", std::string("Odpoveď servera je neúplná"_w)},
      {"/damaged", std::string("Odpoveď servera sa nedá rozbaliť"_w)},
      {"/unknown", std::string("Odpoveď servera sa nedá rozbaliť"_w)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto outcome =
        Run({"http://127.0.0.1:" + std::to_string(server.Port()) + c.path}, TNetSettings{});
    EXPECT_EQ(outcome.Success, c.cause.empty()) << outcome.ErrorMessage;
    if (c.cause.empty()) {
      EXPECT_EQ(outcome.Response, page);
    } else {
      EXPECT_EQ(outcome.ErrorMessage.rfind(c.cause + ": ", 0), 0u) << outcome.ErrorMessage;
      EXPECT_EQ(outcome.Response, "");
      std::lock_guard lock(mutex);
      EXPECT_EQ(asked[c.path], 3);  // a failed attempt like any other
    }
  }
}

TEST_F(HttpThread, CapsWhatOneRequestDelivers) {
  TNetSettings settings;
  settings.MaxPageSize = 64 * 1024;
  settings.MaxFeedSize = 16 * 1024;
  const std::string atCap(settings.MaxPageSize, 'x');
  using testing_support::Compress;
  const std::map<std::string, std::string> answers = {
      {"/at-cap", RawAnswer(atCap)},
      {"/over-cap", RawAnswer(atCap + "x")},
      // No Content-Length: the body ends when the connection does.
      {"/over-cap-unannounced",
       "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + atCap + std::string(100000, 'x')},
      // 16 MiB of blanks in about 16 KiB.
      {"/bomb",
       RawAnswer(Compress(std::string(16u << 20, ' '), "gzip"), "Content-Encoding: gzip\r\n")},
      {"/feed", RawAnswer(std::string(20 * 1024, 'f'))},
      // Not the page, but not endless either.
      {"/error", RawAnswer(std::string(settings.MaxPageSize + 1, 'e'), "", "500 Oops")},
  };
  TRawHttpServer server([&](const std::string& head) {
    const auto it = answers.find(PathOf(head));
    return it == answers.end() ? RawAnswer("", "", "404 Not Found") : it->second;
  });
  // Named first: clang 14 crashes printing a temporary made from a "..."_w literal.
  constexpr std::string_view kTooBig = "Odpoveď servera je väčšia, ako je povolené"_w;
  const std::string tooBig = std::string(kTooBig) + ": ";
  const struct {
    const char* path;
    TBodyLimit limit;
    std::string cause;  // empty: delivered
    const char* detail;
  } cases[] = {
      {"/at-cap", TBodyLimit::Page, "", ""},
      {"/over-cap", TBodyLimit::Page, tooBig, "announces 65537 bytes, more than 64 KiB"},
      {"/over-cap-unannounced", TBodyLimit::Page, tooBig, "more than 64 KiB after decompression"},
      {"/bomb", TBodyLimit::Page, tooBig, "more than 64 KiB after decompression"},
      {"/feed", TBodyLimit::Feed, tooBig, "more than 16 KiB"},
      {"/error", TBodyLimit::Page, tooBig, "more than 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TRequest request{"http://127.0.0.1:" + std::to_string(server.Port()) + c.path};
    request.Limit = c.limit;
    const auto outcome = Run(request, settings);
    EXPECT_EQ(outcome.Success, c.cause.empty()) << outcome.ErrorMessage;
    if (c.cause.empty()) {
      EXPECT_EQ(outcome.Response, atCap);
    } else {
      EXPECT_EQ(outcome.ErrorMessage.rfind(c.cause, 0), 0u) << outcome.ErrorMessage;
      EXPECT_NE(outcome.ErrorMessage.find(c.detail), std::string::npos) << outcome.ErrorMessage;
    }
  }
}

TEST_F(HttpThread, SendsTheBrowserHeaders) {
  auto store = std::make_shared<TCookieManager>();
  store->ReceiveSetCookie(Origin() + "/", "k=v");
  const auto outcome = Run({Origin() + "/login", "a=1", Origin() + "/start", store});
  ASSERT_TRUE(outcome.Success) << outcome.FailureDetail;
  const auto seen = server_->Seen();
  ASSERT_EQ(seen.size(), 2u);
  const auto header = [&](std::size_t i, const char* name) {
    const auto it = seen[i].Headers.find(name);
    return it == seen[i].Headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header(0, "User-Agent"),
            "Mozilla/5.0 (Windows; U; Windows NT 5.1; sk; rv:1.8.1.1) Gecko/20061204 "
            "Firefox/2.0.0.1");
  EXPECT_EQ(header(0, "Accept"),
            "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,"
            "image/png,*/*;q=0.5");
  EXPECT_EQ(header(0, "Accept-Language"), "sk,cs;q=0.8,en-us;q=0.5,en;q=0.3");
  EXPECT_EQ(header(0, "Accept-Charset"), "ISO-8859-1,utf-8;q=0.7,*;q=0.7");
  EXPECT_EQ(header(0, "Accept-Encoding"), "deflate, gzip");
  EXPECT_EQ(header(0, "Connection"), "keep-alive");
  EXPECT_EQ(header(0, "Keep-Alive"), "300");
  EXPECT_EQ(header(0, "Referer"), Origin() + "/start");
  EXPECT_EQ(header(0, "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(header(0, "Cookie"), "k=v");
  EXPECT_EQ(seen[0].Body, "a=1");
  // The refresh's GET carries no form type and no body.
  EXPECT_EQ(header(1, "Content-Type"), "<none>");
  EXPECT_EQ(header(1, "Cookie"), "k=v");

  server_->ClearSeen();
  ASSERT_TRUE(Run({Origin() + "/"}).Success);
  EXPECT_EQ(server_->Seen().at(0).Headers.count("Referer"), 0u);
}

TEST_F(HttpThread, PortalDomainCookieIsKeptForThePortalHostOnly) {
  auto store = NewSessionCookieManager(kHost, "orvena.test");
  ASSERT_TRUE(Run({Origin() + "/domain-cookie", "", "", store}).Success);
  const auto cookies = store->Cookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].Domain, kHost);
  EXPECT_TRUE(cookies[0].HostOnly);
  EXPECT_TRUE(cookies[0].Secure);  // kept, so it never goes out over plain http

  EXPECT_EQ(Run({Origin() + "/echo", "", "", store}).Response, "sid=abc");
  EXPECT_EQ(Run({Origin(kOtherHost) + "/echo", "", "", store}).Response, "");
}

TEST_F(HttpThread, CookieSetOnARedirectHopIsSentOnTheNextHop) {
  auto store = std::make_shared<TCookieManager>();
  const auto outcome = Run({Origin() + "/hop1", "", "", store});
  ASSERT_TRUE(outcome.Success) << outcome.FailureDetail;
  EXPECT_EQ(outcome.Response, "hop=1");
}

TEST_F(HttpThread, RefusesUntrustedCertificatesAndWrongHostNames) {
  const std::string otherCa = (folder_ / "other-ca.pem").string();
  std::ofstream(otherCa) << MakeOtherCaCertPem();
  const struct {
    const char* what;
    std::string caFile;
    std::string host;
  } cases[] = {
      {"issuer not trusted", otherCa, kHost},
      {"system roots only", "", kHost},
      {"name not in the certificate", caFile_, kWrongHost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_->ClearSeen();
    auto settings = Settings();
    settings.CaFile = c.caFile;
    const auto outcome = Run({Origin(c.host) + "/second"}, settings);
    EXPECT_FALSE(outcome.Success);
    EXPECT_EQ(outcome.ErrorCode, 0);
    EXPECT_FALSE(outcome.FailureDetail.empty());
    EXPECT_TRUE(server_->Seen().empty());
  }
}

TEST_F(HttpThread, RefusedConnectionIsASocketError) {
  int closedPort = 0;
  {
    testing_support::TRawHttpServer probe([](const std::string&) { return std::string(); });
    closedPort = probe.Port();
  }
  const auto outcome =
      Run({"http://127.0.0.1:" + std::to_string(closedPort) + "/"}, TNetSettings{});
  EXPECT_FALSE(outcome.Success);
  EXPECT_EQ(outcome.ErrorCode, ECONNREFUSED);
  EXPECT_FALSE(outcome.ErrorMessage.empty());
}

// The owner hears of the answer while the connection is still open: closing it is left to
// the worker's end, off the owner's way. With the traffic log on, the closing is logged
// before the report, since the host's next request writes to the same file.
TEST_F(HttpThread, ReportsBeforeTheConnectionIsClosedUnlessTrafficIsLogged) {
  TRawHttpServer server([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  server.WaitForTheClientToClose();
  for (const bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "traffic logged" : "not logged");
    TNetSettings settings;
    settings.TrafficLog = logged;
    settings.LogFolder = (folder_ / (logged ? "closing-logged" : "closing")).string();
    const int closedBefore = server.ClosedByTheClient();
    auto worker = std::make_unique<THttpThread>(loop_, settings);
    bool done = false;
    std::string logAtReport;
    worker->OnDone = [&](THttpThread& sender, bool success) {
      done = true;
      EXPECT_TRUE(success) << sender.FailureDetail;
      if (logged) {
        logAtReport = ReadFile(fs::path(settings.LogFolder) / "logs" / "data.log");
        return;
      }
      // The worker waits meanwhile, so no close can arrive.
      for (int i = 0; i < 20 && server.ClosedByTheClient() == closedBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(server.ClosedByTheClient(), closedBefore);
    };
    THttpThread::Get(std::move(worker), "http://127.0.0.1:" + std::to_string(server.Port()));
    ASSERT_TRUE(loop_.RunUntil([&] { return done; }, std::chrono::seconds(30)));
    ASSERT_TRUE(loop_.WaitForWorkers(std::chrono::seconds(30)));
    if (logged) {
      EXPECT_NE(logAtReport.find("Stat Disconnected."), std::string::npos) << logAtReport;
    }
    // Closed all the same once the worker is gone.
    EXPECT_TRUE(loop_.RunUntil([&] { return server.ClosedByTheClient() == closedBefore + 1; },
                               std::chrono::seconds(10)));
  }
}

TEST_F(HttpThread, TrafficLogMasksSecretsAndNamesTheFileAfterTheHost) {
  auto settings = Settings();
  settings.TrafficLog = true;
  auto store = std::make_shared<TCookieManager>();
  store->ReceiveSetCookie(Origin() + "/", "session=tajnecookie");
  const auto outcome =
      Run({Origin() + "/form", "login=jan&password=tajneheslo&smsCode=123456&id=9876&pid=54321&x=1",
           "", store},
          settings);
  ASSERT_TRUE(outcome.Success) << outcome.FailureDetail;

  const fs::path file = folder_ / "logs" / ("moje.orvena.test_" + std::to_string(port_) + ".log");
  ASSERT_TRUE(fs::exists(file));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string log = ReadFile(file);
  for (const char* present :
       {"Stat Connected.", "Stat Disconnected.",
        "login=jan&password=****&smsCode=****&id=****&pid=****&x=1", "Cookie: ****\r\n",
        "Set-Cookie: ****\r\n", "POST /form HTTP/1.1", "Content-Encoding: gzip"})
    EXPECT_NE(log.find(present), std::string::npos) << present;
  // The bytes are logged before decompression.
  EXPECT_EQ(log.find("<p>signed in</p>"), std::string::npos);
  for (const char* absent : {"tajneheslo", "123456", "9876", "54321", "tajnecookie", "zpatky"})
    EXPECT_EQ(log.find(absent), std::string::npos) << absent;
  EXPECT_NE(log.find("Sent "), std::string::npos);
  EXPECT_NE(log.find("Recv "), std::string::npos);

  // No "/" after the host name: the file is data.log.
  ASSERT_TRUE(Run({Origin()}, settings).Success);
  EXPECT_TRUE(fs::exists(folder_ / "logs" / "data.log"));
}

TEST_F(HttpThread, TrafficLogKeepsUserAndPasswordOutOfNamesAndRecords) {
  auto settings = Settings();
  settings.TrafficLog = true;
  settings.LogFolder = (folder_ / "userinfo").string();
  const std::string withUser =
      "https://jan:tajneheslo2@moje.orvena.test:" + std::to_string(port_) + "/second";
  const auto outcome = Run({withUser, "", withUser}, settings);
  ASSERT_TRUE(outcome.Success) << outcome.ErrorMessage;

  const fs::path logs = folder_ / "userinfo" / "logs";
  struct stat info {};
  ASSERT_EQ(::stat(logs.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);  // like the settings folder
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(logs)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"moje.orvena.test_" + std::to_string(port_) + ".log"});
  const std::string log = ReadFile(logs / names.at(0));
  EXPECT_NE(log.find("Authorization: ****\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Referer: https://****@moje.orvena.test:"), std::string::npos) << log;
  // Neither the password nor its Basic form ("jan:tajneheslo2" in base64).
  for (const char* absent : {"tajneheslo2", "amFuOnRham5laGVzbG8y"})
    EXPECT_EQ(log.find(absent), std::string::npos) << absent;
}

TEST_F(HttpThread, FailingTrafficLogDoesNotFailTheRequest) {
  auto settings = Settings();
  settings.TrafficLog = true;
  const fs::path blocked = folder_ / "blocked";
  std::ofstream(blocked) << "a file where the logs folder should be made";
  settings.LogFolder = blocked.string();
  const auto outcome = Run({Origin() + "/second"}, settings);
  EXPECT_TRUE(outcome.Success) << outcome.FailureDetail;
  EXPECT_EQ(outcome.Response, "second page");
}

}  // namespace
}  // namespace orvena
