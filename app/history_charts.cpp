#include "app/history_charts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace orvena {

THistoryCharts* NewHistoryCharts(QWidget* parent, QString* error) {
  static TNewHistoryCharts factory = nullptr;
  static QString loadError;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral(ORVENA_CHARTS_MODULE);
    const QStringList candidates = {
        programDir.filePath(name),
        QDir::cleanPath(programDir.filePath(QStringLiteral(ORVENA_MODULE_DIR "/") + name))};
    loadError = QStringLiteral("chýba %1").arg(name);
    for (const QString& path : candidates) {
      if (!QFileInfo::exists(path)) continue;
      // Kept loaded for the rest of the process: the charts' code and vtables live in it.
      // (never unloaded, never destroyed: its destructor would outlive Qt's library store).
      static auto* library = new QLibrary;
      library->setFileName(path);
      factory = reinterpret_cast<TNewHistoryCharts>(library->resolve(kNewHistoryChartsSymbol));
      if (factory) break;
      loadError = library->errorString();
    }
  }
  if (!factory) {
    if (error) *error = loadError;
    return nullptr;
  }
  return factory(parent);
}

}  // namespace orvena
