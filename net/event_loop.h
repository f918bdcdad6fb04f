// A small toolkit-free event loop: the user-interface thread of orvena-cli and of the tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "net/ui_thread.h"

namespace orvena {

class TEventLoop final : public TUiThread {
 public:
  using TClock = std::chrono::steady_clock;

  // TUiThread; Synchronize must not be called from the loop's own thread.
  void Synchronize(const std::function<void()>& fn) override;
  void WorkerStarted() override;
  void WorkerFinished() override;

  // Queues fn to run in the loop thread; callable from any thread.
  void Post(std::function<void()> fn);

  // One-shot timer run in the loop thread; returns an id for StopTimer.
  std::uint64_t StartTimer(std::chrono::milliseconds delay, std::function<void()> fn);
  void StopTimer(std::uint64_t id);

  // Runs queued work and timers until Quit() is called.
  void Run();
  void Quit();

  // Runs the loop until done() is true (checked after every task) or the timeout passes.
  // Returns done().
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // Runs the loop until no worker is alive (their hand-overs are served meanwhile).
  bool WaitForWorkers(std::chrono::milliseconds timeout);

  int LiveWorkers() const;

 private:
  // Runs at most one due task or timer, waiting up to `until` for one, or until a worker
  // finishes. Returns false when nothing ran.
  bool RunOne(TClock::time_point until);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::multimap<TClock::time_point, std::pair<std::uint64_t, std::function<void()>>> timers_;
  std::uint64_t nextTimerId_ = 1;
  int liveWorkers_ = 0;
  std::uint64_t workerEnds_ = 0;  // workers that have finished, for RunOne to notice
  bool quit_ = false;
};

}  // namespace orvena
