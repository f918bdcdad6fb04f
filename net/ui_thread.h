// The user-interface thread as the request workers see it. Each front end provides one:
// the window on Qt's event loop, orvena-cli and the tests on TEventLoop.
#pragma once

#include <functional>

namespace orvena {

class TUiThread {
 public:
  virtual ~TUiThread() = default;

  // Called from a worker thread: runs fn in the user-interface thread and returns after it
  // has run there. The worker waits meanwhile.
  virtual void Synchronize(const std::function<void()>& fn) = 0;

  // A worker thread calls WorkerStarted before it runs and WorkerFinished as the very last
  // thing it does, after it has freed itself. Front ends use them to wait for their workers
  // before they shut down.
  virtual void WorkerStarted() = 0;
  virtual void WorkerFinished() = 0;
};

}  // namespace orvena
