/*
 * Runs the update check against a feed server on the loopback interface and compares the log
 * entries and delivered feeds with what each answer calls for. MakeCheck joins the check to a real
 * worker and to callbacks that append to log and found. RunToEnd starts it, then runs the event
 * loop until the check is done and the worker has ended, after which the two lists can be
 * compared. The server answers on a thread of its own and shares its answer and request records
 * with the test under one mutex.
 */
#include "session/update_check.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "net/event_loop.h"

namespace orvena {
namespace {

using namespace std::chrono_literals;

struct TEntry {
  std::string Text;
  int Progress;
  TLogKind Kind;
  // Memberwise equality lets a test compare the whole log at once, so an extra, missing or
  // reordered entry fails it too.
  bool operator==(const TEntry&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup when it prints a mismatch. The text
// is converted because the log holds Windows-1250, which would be garbled on a UTF-8 terminal.
void PrintTo(const TEntry& e, std::ostream* os) {
  *os << "{\"" << Cp1250ToUtf8(e.Text) << "\", " << e.Progress << ", " << e.Kind << "}";
}

// A loopback feed server: each test says what the feed path answers.
class FeedServer {
 public:
  FeedServer() {
    server_.Get("/update/orvena.xml", [this](const httplib::Request& req, httplib::Response& res) {
      // The mutex stays locked through the delay, so a call to Answer() or Requests() during a
      // slow reply waits until the handler is done.
      std::lock_guard lock(mutex_);
      // Both flags describe the latest request, since each one overwrites them.
      hadReferer_ = req.has_header("Referer");
      hadCookie_ = req.has_header("Cookie");
      ++requests_;
      if (delay_ > 0ms) std::this_thread::sleep_for(delay_);
      res.status = status_;
      res.set_content(body_, "text/xml");
    });
    // Binding happens before the thread starts, so the port is known and Host() is valid as soon
    // as the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the loop runs would be lost, and the join would wait forever.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~FeedServer() {
    // stop() has to come first, because the thread sits in the listening loop and join() would not
    // return otherwise.
    server_.stop();
    thread_.join();
  }
  void Answer(std::string body, int status = 200, std::chrono::milliseconds delay = 0ms) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    status_ = status;
    delay_ = delay;
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  int Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  bool HadRefererOrCookie() {
    std::lock_guard lock(mutex_);
    return hadReferer_ || hadCookie_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::string body_;
  int status_ = 200;
  std::chrono::milliseconds delay_ = 0ms;
  int requests_ = 0;
  bool hadReferer_ = false, hadCookie_ = false;
};

// In these tests id 17 counts as newer and id 16 as the running build. The extra text goes after
// the url, as a further child of the root element.
std::string Feed(int id, std::string_view extra = "") {
  return "<?xml version=\"1.0\"?>\n<orvena name=\"Orvena\">\n  <id>" + std::to_string(id) +
         "</id>\n  <version>1.7.0</version>\n  <url>http://127.0.0.1/d</url>\n" +
         std::string(extra) + "</orvena>\n";
}

// The check with a real worker on the test's own user-interface thread.
class UpdateCheck : public testing::Test {
 protected:
  std::unique_ptr<TUpdateCheck> MakeCheck(const std::string& host) {
    TConfig config;
    config.UpdateHost = host;
    // The check gets a factory and not a finished worker, so a worker is made when the check asks
    // for one, and a test can also supply a factory that fails.
    return std::make_unique<TUpdateCheck>(
        [this] { return std::make_unique<THttpThread>(loop, TNetSettings{}); },
        UpdateFeedUrl(config),
        [this](std::string_view text, int progress, TLogKind kind) {
          log.push_back({std::string(text), progress, kind});
        },
        [this](const TFeed& feed) { found.push_back(feed); });
  }
  void RunToEnd(TUpdateCheck& check) {
    check.DownLoadNewVersion();
    // A failed ASSERT leaves just this helper, so the calling test goes on to its own checks.
    ASSERT_TRUE(loop.RunUntil([&] { return check.State() == TUpdateCheck::TState::Done; }, 60s));
    // The worker may still be winding down when the state becomes Done. Waiting for it keeps it
    // from outliving the loop and the server.
    ASSERT_TRUE(loop.WaitForWorkers(30s));
  }

  TEventLoop loop;
  FeedServer server;
  std::vector<TEntry> log;
  std::vector<TFeed> found;
};

// The entry that opens the log whenever a check starts. A progress of -1 goes with the verdict
// entries too.
const TEntry kStarted{std::string("Kontrola aktualizácií ..."_w), -1, lkInfo};

TEST_F(UpdateCheck, NewerFeedIsLoggedAndHandedOver) {
  server.Answer(Feed(17));
  auto check = MakeCheck(server.Host());
  RunToEnd(*check);
  const std::vector<TEntry> expected = {
      kStarted,
      {std::string("Bola nájdená novšia verzia programu (Orvena 1.7.0)"_w), -1, lkSuccess}};
  EXPECT_EQ(log, expected);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Url, "http://127.0.0.1/d");
  EXPECT_TRUE(check->Delivered());
  EXPECT_FALSE(server.HadRefererOrCookie());
}

// The feed that orvena-portal and the update server send: UTF-8, and saying so.
TEST_F(UpdateCheck, Utf8FeedShowsItsOwnLetters) {
  server.Answer(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvena name=\"Orvena\">\n  <id>17</id>\n"
      "  <version>Ďalšia 1.7</version>\n  <url>http://127.0.0.1/d</url>\n</orvena>\n");
  auto check = MakeCheck(server.Host());
  RunToEnd(*check);
  const std::vector<TEntry> expected = {
      kStarted,
      {std::string("Bola nájdená novšia verzia programu (Orvena Ďalšia 1.7)"_w), -1, lkSuccess}};
  EXPECT_EQ(log, expected);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].NewText(), "Orvena Ďalšia 1.7"_w);
}

// Label becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct TOutcome {
  const char* Label;
  std::string Body;
  std::vector<TEntry> After;  // entries after "Kontrola aktualizácií ..."
};

class UpdateCheckOutcome : public UpdateCheck, public testing::WithParamInterface<TOutcome> {};

TEST_P(UpdateCheckOutcome, LogsTheVerdictOnly) {
  server.Answer(GetParam().Body);
  auto check = MakeCheck(server.Host());
  RunToEnd(*check);
  std::vector<TEntry> expected = {kStarted};
  // For Comment and NotXml nothing is appended: a feed that cannot be read ends the check without
  // a verdict entry, and the log holds just kStarted.
  expected.insert(expected.end(), GetParam().After.begin(), GetParam().After.end());
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(found.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdateCheckOutcome,
    testing::Values(
        TOutcome{"SameBuild",
                 Feed(16),
                 {{std::string("Nebola nájdená žiadna novšia verzia programu"_w), -1, lkSuccess}}},
        TOutcome{"ZeroId",
                 Feed(0),
                 {{std::string("Napodarilo sa zistiť poslednú verziu programu"_w), -1, lkError}}},
        TOutcome{"Comment", Feed(17, "<!-- x -->"), {}},
        TOutcome{"NotXml", "<html>maintenance", {}}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(UpdateCheck, ConnectionFailureIsLoggedWithTheWorkersError) {
  std::string closedHost;
  {
    FeedServer gone;  // a port that nobody listens on once it is gone
    closedHost = gone.Host();
  }
  auto check = MakeCheck(closedHost);
  RunToEnd(*check);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].Kind, lkError);
  EXPECT_EQ(log[1].Progress, -1);
  // rfind with position 0 matches at the start or not at all. The error text in the middle depends
  // on the system, so just the opening and the separator before the code are compared.
  EXPECT_EQ(log[1].Text.rfind("Chyba v spojení so serverom (Error: "_w, 0), 0u)
      << Cp1250ToUtf8(log[1].Text);
  EXPECT_NE(log[1].Text.find(" | ErrorCode: "), std::string::npos);
  EXPECT_FALSE(check->Delivered());
}

TEST_F(UpdateCheck, RunsOnlyOnce) {
  server.Answer(Feed(16));
  auto check = MakeCheck(server.Host());
  RunToEnd(*check);
  // The second call after the end must neither send a request nor log a start. The two entries are
  // the start and the verdict of the first run.
  check->DownLoadNewVersion();
  ASSERT_TRUE(loop.WaitForWorkers(30s));
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_EQ(log.size(), 2u);
}

// Closing the window while the feed is still on its way must not reach a freed check.
TEST_F(UpdateCheck, ReportAfterTheCheckIsGoneIsDropped) {
  // The delay keeps the worker waiting for its answer while the check is destroyed below.
  server.Answer(Feed(17), 200, 300ms);
  auto check = MakeCheck(server.Host());
  check->DownLoadNewVersion();
  check.reset();
  ASSERT_TRUE(loop.WaitForWorkers(30s));
  // The start entry is there although the loop had not run before the reset, so it is logged
  // within DownLoadNewVersion itself. The newer feed that arrives later leaves no trace.
  EXPECT_EQ(log, std::vector<TEntry>{kStarted});
  EXPECT_TRUE(found.empty());
}

TEST_F(UpdateCheck, WorkerThatCannotBeMadeEndsSilently) {
  // The factory returns null, so no request is sent, and the state has to be Done on return from
  // the call, without the event loop running.
  TUpdateCheck check([]() -> std::unique_ptr<THttpThread> { return nullptr; },
                     "http://127.0.0.1:1/update/orvena.xml",
                     [this](std::string_view text, int progress, TLogKind kind) {
                       log.push_back({std::string(text), progress, kind});
                     },
                     nullptr);
  check.DownLoadNewVersion();
  EXPECT_EQ(check.State(), TUpdateCheck::TState::Done);
  EXPECT_EQ(log, std::vector<TEntry>{kStarted});
}

}  // namespace
}  // namespace orvena
