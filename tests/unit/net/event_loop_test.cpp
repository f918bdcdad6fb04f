// The event loop of orvena-cli and the tests: hand-overs from worker threads and the end
// of a loop whose workers have just finished. Run under ThreadSanitizer as well.
#include "net/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace orvena {
namespace {

using namespace std::chrono_literals;

// A front end waits for its workers and then destroys its loop at once; the last thing a
// worker does must not touch the loop after that wait has seen it finish.
TEST(EventLoop, CanBeDestroyedAsSoonAsTheLastWorkerHasFinished) {
  for (int round = 0; round < 300; ++round) {
    auto loop = std::make_unique<TEventLoop>();
    loop->WorkerStarted();
    std::thread worker([&loop] { loop->WorkerFinished(); });
    ASSERT_TRUE(loop->WaitForWorkers(10s));
    loop.reset();
    worker.join();
  }
}

TEST(EventLoop, SynchronizeRunsInTheLoopThreadAndWaits) {
  TEventLoop loop;
  const auto loopThread = std::this_thread::get_id();
  std::atomic<int> ran{0};
  std::thread::id seenIn;
  loop.WorkerStarted();
  std::thread worker([&] {
    loop.Synchronize([&] {
      seenIn = std::this_thread::get_id();
      ++ran;
    });
    // Synchronize returns only after the call has run.
    EXPECT_EQ(ran.load(), 1);
    loop.WorkerFinished();
  });
  EXPECT_TRUE(loop.WaitForWorkers(10s));
  worker.join();
  EXPECT_EQ(seenIn, loopThread);
}

TEST(EventLoop, TimersRunInOrderAndStoppedOnesNever) {
  TEventLoop loop;
  std::string order;
  loop.StartTimer(30ms, [&] { order += "b"; });
  loop.StartTimer(0ms, [&] { order += "a"; });
  const auto stopped = loop.StartTimer(10ms, [&] { order += "x"; });
  loop.StopTimer(stopped);
  loop.StartTimer(60ms, [&] { loop.Quit(); });
  loop.Run();
  EXPECT_EQ(order, "ab");
}

}  // namespace
}  // namespace orvena
