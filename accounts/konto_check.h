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

// A text field as the settings file keeps it: the file holds Windows-1250, one entry per
// line, trimmed of blanks and control characters at either end when read.
enum class TFieldProblem {
  None,
  NotWindows1250,    // a character the code page cannot hold ("?" after saving)
  ControlCharacter,  // a line break would split the entry; others would be trimmed
  BlankAtEnd,        // trimmed at the next read: "abc " would come back as "abc"
  TooLong,           // more than the dialog's limit for the field
};

// The text fields of an account, with the dialog's limits.
enum class TKontoField { Login, Pass, ID, WebPID, SN };
std::size_t KontoFieldLimit(TKontoField field);  // 15, 15, 4, 5, 14

// Checks UTF-8 text and gives its Windows-1250 form in `cp1250` (untouched on a problem).
// A `maxChars` of 0 sets no length limit (the dialog limits typing instead).
TFieldProblem CheckFieldText(std::string_view utf8, std::size_t maxChars, std::string& cp1250);
// The same for text that is Windows-1250 already, as the password field holds it.
TFieldProblem CheckFieldBytes(std::string_view cp1250, std::size_t maxChars);

// The dialog's fields as typed (UTF-8; the password field holds Windows-1250 already): the
// first one that the settings file could not keep, in the order of the fields, without a
// length limit (the dialog limits typing). Problem None when all can be kept.
struct TKontoFieldCheck {
  TKontoField Field = TKontoField::Login;
  TFieldProblem Problem = TFieldProblem::None;
};
TKontoFieldCheck CheckKontoFields(std::string_view login, std::string_view pass,
                                  std::string_view id, std::string_view webPid,
                                  std::string_view sn);

// The message for a problem (Windows-1250), naming the field by `what` (Windows-1250):
// orvena-cli names it as its command line does ("LOGIN nesmie začínať ani končiť
// medzerou"). Empty for None.
std::string FieldProblemMessage(TFieldProblem problem, std::string_view what, std::size_t maxChars);
// The same message in the dialog, naming the field as its label does and ending in "!":
// "Prihlasovacie meno nesmie začínať ani končiť medzerou!". Empty for None.
std::string KontoFieldMessage(TKontoField field, TFieldProblem problem);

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
