// The window program's start-up: the main window with the stored accounts in its list. The
// About box, the accounts and the new-version dialogs are made when they are first opened
// and then live until the program ends.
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
class TDialogs;

// The dialogs are children of the main window and go with it.
struct TWindows {
  std::unique_ptr<TfrMain> frMain;
  // The dialogs, made here when the window has not opened them yet (for tests).
  TfrAbout& frAbout() const;
  TfrKonta& frKonta() const;
  TfrUpgrade& frUpgrade() const;

  std::shared_ptr<TDialogs> dialogs;  // and the window's hooks
};

// Creates the main window and wires its dialogs. The stored accounts are read into the
// window's account list and the last used one is selected; what went wrong with the file is
// said in the window's log.
TWindows CreateWindows(const TConfig& config, const std::string& settingsFile);

}  // namespace orvena
