#include "net/event_loop.h"

#include <future>

namespace orvena {

void TEventLoop::Synchronize(const std::function<void()>& fn) {
  std::promise<void> done;
  auto finished = done.get_future();
  Post([&fn, &done] {
    fn();
    done.set_value();
  });
  finished.wait();
}

void TEventLoop::WorkerStarted() {
  std::lock_guard lock(mutex_);
  ++liveWorkers_;
}

void TEventLoop::WorkerFinished() {
  // Signalled under the lock: once the owner sees no live worker it may destroy the loop,
  // and the condition variable with it.
  std::lock_guard lock(mutex_);
  --liveWorkers_;
  ++workerEnds_;
  wake_.notify_all();
}

int TEventLoop::LiveWorkers() const {
  std::lock_guard lock(mutex_);
  return liveWorkers_;
}

void TEventLoop::Post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(fn));
  wake_.notify_all();
}

std::uint64_t TEventLoop::StartTimer(std::chrono::milliseconds delay, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  const auto id = nextTimerId_++;
  timers_.emplace(TClock::now() + delay, std::make_pair(id, std::move(fn)));
  wake_.notify_all();
  return id;
}

void TEventLoop::StopTimer(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.first == id) {
      timers_.erase(it);
      return;
    }
  }
}

void TEventLoop::Quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  wake_.notify_all();
}

bool TEventLoop::RunOne(TClock::time_point until) {
  std::function<void()> work;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!tasks_.empty()) {
        work = std::move(tasks_.front());
        tasks_.pop_front();
        break;
      }
      const auto now = TClock::now();
      if (!timers_.empty() && timers_.begin()->first <= now) {
        work = std::move(timers_.begin()->second.second);
        timers_.erase(timers_.begin());
        break;
      }
      if (quit_ || now >= until) return false;
      auto wakeAt = until;
      if (!timers_.empty() && timers_.begin()->first < wakeAt) wakeAt = timers_.begin()->first;
      const auto ends = workerEnds_;
      wake_.wait_until(lock, wakeAt);
      // A worker that ended may be what the caller waits for: it looks again at once rather
      // than at the end of its wait, which would add up to a poll interval to every download.
      if (quit_ || workerEnds_ != ends) return false;
      if (TClock::now() >= until && tasks_.empty() &&
          (timers_.empty() || timers_.begin()->first > TClock::now()))
        return false;
    }
  }
  work();
  return true;
}

void TEventLoop::Run() {
  {
    std::lock_guard lock(mutex_);
    quit_ = false;
  }
  while (true) {
    RunOne(TClock::time_point::max());
    std::lock_guard lock(mutex_);
    if (quit_) break;
  }
  std::lock_guard lock(mutex_);
  quit_ = false;
}

bool TEventLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = TClock::now() + timeout;
  while (!done()) {
    if (TClock::now() >= until) return done();
    RunOne(std::min(until, TClock::now() + std::chrono::milliseconds(20)));
  }
  return true;
}

bool TEventLoop::WaitForWorkers(std::chrono::milliseconds timeout) {
  return RunUntil([this] { return LiveWorkers() == 0; }, timeout);
}

}  // namespace orvena
