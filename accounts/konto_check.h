// The rules of the accounts dialog, shared with orvena-cli: field validation, the name
// of a new account, adding and deleting with the dialog's selection rules.
#pragma once

#include <string>
#include <string_view>

#include "accounts/konto.h"
#include "accounts/konto_list.h"

namespace orvena {

enum class TKontoCheck {
  Ok,
  NoLogin,         // "Musíte zadať minimálne prihlasovacie meno!"
  ReservedLogin,   // "Setup" names the program's own section of the settings file
  DuplicateLogin,  // "Takéto prihlasovacie meno už existuje!"
  NoStatement,     // "Musíte zvoliť aspoň jeden z výpisov ..."
};

// The dialog's message for a failed check (Windows-1250); empty for Ok.
std::string_view KontoCheckMessage(TKontoCheck check);

// Checks the fields for the item at `index` (-1: no item) of `list`, in the dialog's order:
// login given, login not the settings file's own section name "Setup", login not used by
// another item (both without regard to case), a statement chosen.
TKontoCheck CheckKonto(const TKontoList& list, int index, const TKonto& fields);

struct TKontoChangeResult {
  TKontoCheck Check = TKontoCheck::Ok;
  bool Written = false;  // the selected item took the fields (the save button is enabled)
};

// The dialog's change handler after its Ready test: validates against the selected item
// and, when the check passes and an item is selected, writes all fields into it in place.
// Check Ok with Written false means no item is selected (the error line keeps its state).
TKontoChangeResult KontoChange(TKontoList& list, const TKonto& fields);

// "<nové konto n>" with the smallest n from 1 that no item's Login has (any letter case).
std::string NewKontoName(const TKontoList& list);

// A record as the dialog's add button makes it: the new name, the usage statement on.
TKonto NewKonto(const TKontoList& list);

// The add button: adds NewKonto sorted and selects it; returns its index.
int AddNewKonto(TKontoList& list);

// The delete button: removes the selected item and selects the one now at its place, or
// the one before when it was the last, or nothing in an empty list. Returns whether an
// item was deleted.
bool DeleteSelected(TKontoList& list);

}  // namespace orvena
