// The user-interface thread of the window program: Qt's event loop in the GUI thread.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>

#include "net/ui_thread.h"

namespace orvena {

class TQtUiThread final : public QObject, public TUiThread {
  Q_OBJECT
 public:
  // Must be created in the GUI thread; hand-overs run in the thread it lives in.
  explicit TQtUiThread(QObject* parent = nullptr);

  // Blocks the calling worker until fn has run in the GUI thread.
  void Synchronize(const std::function<void()>& fn) override;
  void WorkerStarted() override;
  void WorkerFinished() override;

  int LiveWorkers() const { return live_.load(); }

  // Serves hand-overs and other events until no worker is alive or the timeout passes.
  // Returns whether every worker has ended.
  bool WaitForWorkers(std::chrono::milliseconds timeout);

 private:
  std::atomic<int> live_{0};
};

}  // namespace orvena
