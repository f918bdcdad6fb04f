// orvena: the window program.
#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <string>
#include <vector>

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
    std::cout << line.HelpText;
    return 0;
  }
  if (line.Version) {
    std::cout << "orvena 1.6.1\n";
    return 0;
  }
  // A refused command line or a failed start check (a --resolve that is no address, a
  // --ca-file that cannot be read) ends the program before any window or request.
  std::vector<std::string> problems;
  if (!line.Error.empty())
    problems.push_back(line.Error);
  else if (!line.Rest.empty())
    problems.push_back("nadbytočný argument \"" + line.Rest.front() + "\"");
  else
    problems = CheckConfig(line.Config);
  if (!problems.empty()) {
    std::string text;
    for (const auto& problem : problems) {
      std::cerr << "orvena: " << problem << "\n";
      text += (text.empty() ? "" : "\n") + problem;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Orvena"), QString::fromStdString(text));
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
