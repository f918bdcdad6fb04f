// orvena: the window program.
#include <QApplication>
#include <QMessageBox>
#include <iostream>

#include "app/main_window.h"
#include "app/start_up.h"
#include "common/app_folder.h"
#include "common/config.h"
#include "common/settings_folder.h"
#include "common/text.h"
#include "ui/application_setup.h"

int main(int argc, char** argv) {
  using namespace orvena;
  PrepareScreenScaling();
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName(QStringLiteral("Orvena"));
  QGuiApplication::setDesktopFileName(QStringLiteral("sk.orvena.Orvena"));  // its menu entry
  LoadSlovakTranslations(app);

  const std::vector<std::string> args(argv + 1, argv + argc);
  TConfig defaults;
  for (const auto& problem : ApplyInstallationConfig(defaults))
    std::cerr << "orvena: " << problem << "\n";
  const TCommandLine line = ParseCommandLine(args, defaults);
  if (line.Help) {
    std::cout << "Usage: orvena [-o] [GLOBAL OPTIONS]\n\n" << GlobalOptionsHelp();
    return 0;
  }
  if (line.Version) {
    std::cout << "orvena 1.6.1\n";
    return 0;
  }
  std::string problem = line.Error;
  if (problem.empty() && !line.Rest.empty())
    problem = "unexpected argument \"" + line.Rest.front() + "\"";
  if (!problem.empty()) {
    std::cerr << "orvena: " << problem << "\n";
    QMessageBox::critical(nullptr, QStringLiteral("Orvena"), QString::fromStdString(problem));
    return 2;
  }

  const TSettingsFolder folder = GetSettingsFolder(line.Config);
  if (!folder.Ok()) {
    QMessageBox::critical(nullptr, QStringLiteral("Orvena"),
                          QString::fromStdString(Cp1250ToUtf8(folder.Error)));
    return 1;
  }

  TWindows windows = CreateWindows(line.Config, SettingsFileName(folder));
  windows.frMain->show();
  const int status = app.exec();
  windows.frMain.reset();  // its workers are waited for before the application goes
  return status;
}
