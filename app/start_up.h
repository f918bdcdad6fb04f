// The window program's start-up: the main window, then the About box, the accounts and the
// new-version dialogs, which all live until the program ends.
#pragma once

#include <QApplication>
#include <memory>
#include <string>

#include "common/config.h"

namespace orvena {

class TfrMain;
class TfrAbout;

struct TWindows {
  std::unique_ptr<TfrMain> frMain;
  TfrAbout* frAbout = nullptr;  // owned by frMain
};

// Creates the windows in start-up order and wires them; the stored accounts are read into
// the window's account list and the last used one is selected.
TWindows CreateWindows(const TConfig& config, const std::string& settingsFile);

// The stored accounts into frMain's account list, the last used one selected.
void LoadStartupAccounts(TfrMain& frMain, const std::string& settingsFile);

}  // namespace orvena
