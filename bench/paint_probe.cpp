// A Qt generic plugin that bench/startup.sh loads into the window program and into the bare
// anchor alike (QT_QPA_GENERIC_PLUGINS=orvenaprobe), so that both are measured the same way
// without a line of measuring code in either.
//
// ORVENA_PROBE=paint     exits at once after the first paint of a window.
// ORVENA_PROBE=download  after the first paint, presses the button named bStiahnut (where
//                        there is one) and waits until the download has ended.
// Before it exits it writes "probe: first-paint-us=N peak-rss-kib=M" to standard error: the
// wall-clock time of the first paint (microseconds since the epoch) and the peak resident
// memory of the process (VmHWM). With ORVENA_PROBE_SMAPS=FILE it also copies the process's
// memory map with the resident size of each mapping (/proc/self/smaps) to FILE, which
// bench/smaps_diff.sh compares between two programs.
#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long PeakRssKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

class TProbe : public QObject {
 public:
  explicit TProbe(QObject* parent) : QObject(parent) {
    const char* mode = std::getenv("ORVENA_PROBE");
    download_ = mode != nullptr && std::string(mode) == "download";
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      painted_ = true;
      // The window's children paint in the same pass; the next turn of the loop sees it done.
      QTimer::singleShot(0, this, [this] { FirstPaintDone(); });
    }
    return false;
  }

 private:
  void FirstPaintDone() {
    paintedAt_ = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    if (!download_) return Finish();
    button_ = FindWidget("bStiahnut");
    busyMarker_ = FindWidget("bKonta");
    if (button_ == nullptr || busyMarker_ == nullptr || !button_->isEnabled()) return Finish();
    QMetaObject::invokeMethod(button_, "click", Qt::QueuedConnection);
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] {
      // The accounts button is disabled while a download runs and enabled when it has ended.
      if (!started_)
        started_ = !busyMarker_->isEnabled();
      else if (busyMarker_->isEnabled())
        Finish();
    });
    poll->start(20);
  }

  static QWidget* FindWidget(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QLatin1String(name)) return top;
      if (auto* child = top->findChild<QWidget*>(QLatin1String(name))) return child;
    }
    return nullptr;
  }

  void Finish() {
    std::fprintf(stderr, "probe: first-paint-us=%lld peak-rss-kib=%ld\n", paintedAt_, PeakRssKib());
    std::fflush(stderr);
    if (const char* to = std::getenv("ORVENA_PROBE_SMAPS")) {
      std::ifstream in("/proc/self/smaps");
      std::ofstream out(to);
      out << in.rdbuf();
    }
    _exit(0);  // what the program does at its end is not part of what is measured
  }

  bool download_ = false;
  bool painted_ = false;
  bool started_ = false;
  long long paintedAt_ = 0;
  QWidget* button_ = nullptr;
  QWidget* busyMarker_ = nullptr;
};

class TProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "paint_probe.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return key.compare(QLatin1String("orvenaprobe"), Qt::CaseInsensitive) == 0
               ? new TProbe(QCoreApplication::instance())
               : nullptr;
  }
};

}  // namespace

#include "paint_probe.moc"
