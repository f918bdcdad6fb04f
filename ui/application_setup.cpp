#include "ui/application_setup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace orvena {

void PrepareScreenScaling() {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
}

void LoadSlovakTranslations(QCoreApplication& app) {
  const QLocale slovak(QLocale::Slovak, QLocale::Slovakia);
  // qtbase holds the texts of the widgets; the translations folder is Qt's own (Debian's
  // qt6-translations-l10n), else the folder beside the program.
  for (const QString& folder :
       {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
    auto translator = std::make_unique<QTranslator>(&app);
    if (translator->load(slovak, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
      app.installTranslator(translator.release());
      return;
    }
  }
}

}  // namespace orvena
