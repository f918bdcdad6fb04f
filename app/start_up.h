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
class TfrKonta;
class TfrUpgrade;

// The dialogs are children of the main window and go with it.
struct TWindows {
  std::unique_ptr<TfrMain> frMain;
  TfrAbout* frAbout = nullptr;
  TfrKonta* frKonta = nullptr;
  TfrUpgrade* frUpgrade = nullptr;
};

// Creates the windows in start-up order and wires them. Creating the accounts dialog reads
// the stored accounts into the window's account list and selects the last used one.
TWindows CreateWindows(const TConfig& config, const std::string& settingsFile);

}  // namespace orvena
