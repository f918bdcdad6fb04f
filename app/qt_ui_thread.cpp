#include "app/qt_ui_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace orvena {

TQtUiThread::TQtUiThread(QObject* parent) : QObject(parent) {}

void TQtUiThread::Synchronize(const std::function<void()>& fn) {
  if (QThread::currentThread() == thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(
      this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void TQtUiThread::WorkerStarted() {
  ++live_;
}

void TQtUiThread::WorkerFinished() {
  --live_;
}

bool TQtUiThread::WaitForWorkers(std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  // A worker's last act is a plain counter decrement, which posts nothing, so poll while
  // serving the hand-overs still to come. No nested event loop: this also runs after the
  // application's loop has ended.
  while (live_.load() > 0 && !deadline.hasExpired()) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return live_.load() <= 0;
}

}  // namespace orvena
