// Accounts in the settings file: one section per login plus "Setup" with "LastUser" and
// "Checksum", and the list operations that the window, the accounts dialog and orvena-cli
// share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/konto.h"
#include "accounts/konto_list.h"
#include "common/ini_store.h"

namespace orvena {

// How the settings file was found when it was read.
enum class TSettingsState {
  Missing,     // there is no file: no accounts
  Sound,       // read; its checksum holds, or it has none (written by an older version)
  Recovered,   // damaged: the accounts come from "settings.temp", whose checksum holds
  Damaged,     // damaged, and no sound backup: the accounts are what could be read
  Unreadable,  // the file or its folder cannot be read (Error says why)
};

struct TSettingsLoad {
  TSettingsState State = TSettingsState::Missing;
  std::string Error;  // Unreadable: the system's words, with the file's name
  // The file is one a save may replace without asking: missing or sound.
  bool MayReplace() const {
    return State == TSettingsState::Missing || State == TSettingsState::Sound;
  }
};

// The window's words for a state other than Missing and Sound (Windows-1250).
std::string SettingsStateText(const TSettingsLoad& load);

// Integrity. "Checksum" in "Setup" is the SHA-256 (lower-case hex) of the text of every
// other section, in file order, as a load gives it back; older versions ignore the entry.
enum class TChecksum {
  None,   // no "Checksum": written by an older version
  Holds,  // the sections are as they were saved
  Wrong,  // the file was damaged after it was saved
};
TChecksum CheckSettings(const TMemIniFile& store);
// The store as a sealed save writes it: "Setup" first, so that a file cut short loses
// account sections rather than its checksum, holding "Checksum" and then the entries of
// the store's "Setup"; then every other section as before.
TMemIniFile SealSettings(const TMemIniFile& store);

// Reads the file with the integrity check: a damaged file is replaced in the store by
// "settings.temp" when that backup's checksum holds (Recovered), else kept as read
// (Damaged). Missing and Unreadable leave the store unchanged.
TSettingsLoad LoadSettingsChecked(const std::string& settingsFile, TMemIniFile& store);

struct TAccountsFile {
  std::vector<TKonto> Accounts;  // in file order
  std::string LastUser;          // "Setup"/"LastUser", empty when missing
  bool Readable = false;         // the file existed and could be read
  TSettingsLoad Load;
};

// Reads the whole file. A missing or unreadable file gives Readable false and no accounts.
TAccountsFile LoadAccounts(const std::string& settingsFile);

// The accounts of a store in section order, "Setup" (any letter case) skipped, missing
// entries taking their defaults.
std::vector<TKonto> ReadAccounts(const TMemIniFile& store);
// Appends each account's section with its eight entries.
void WriteAccounts(TMemIniFile& store, const std::vector<TKonto>& accounts);

// What a save of accounts came to.
struct TAccountsSave {
  enum class TStatus {
    Saved,
    NotWritten,  // nothing to do (StoreLastUser without a file)
    Refused,     // the file on disk is damaged or unreadable (Load says how); not replaced
    Failed,      // Error says why; the file is what it was before
  };
  TStatus Status = TStatus::Saved;
  std::string Error;   // Failed: the system's words, with the file's name
  TSettingsLoad Load;  // Refused: how the file on disk was found
  explicit operator bool() const { return Status == TStatus::Saved; }
};

// The window's words for a save that did not happen (Windows-1250).
std::string AccountsSaveText(const TAccountsSave& save);

// The dialog's list: adds the file's accounts to `list` (sorted insertion). A missing or
// unreadable file leaves the list unchanged.
TSettingsLoad LoadList(const std::string& settingsFile, TKontoList& list);
// Writes the accounts of `list`, in list order, as a new sealed file without "LastUser".
TAccountsSave SaveList(const std::string& settingsFile, const TKontoList& list);
// Like SaveList, but keeps "LastUser" in the same write (orvena-cli has no window whose
// closing would store it again). The caller holds the settings lock around its read and
// this write.
TAccountsSave SaveAccounts(const std::string& settingsFile, const std::vector<TKonto>& accounts,
                           std::optional<std::string_view> lastUser);

// Rebuilds the window's list from the dialog's list: copies, sorted; nothing selected.
void KontaToMain(const TKontoList& lbList, TKontoList& cbList);

// Selects the item whose Login equals `text` without regard to case, else the first item,
// else nothing.
void SelectByText(TKontoList& list, std::string_view text);

// "LastUser" of a readable file; nothing when the file is missing or unreadable.
std::optional<std::string> ReadLastUser(const std::string& settingsFile);

// Start-up: KontaToMain, then select "LastUser". Returns whether the list has items
// (the download button's enabled state).
bool StartupSelection(const std::string& settingsFile, const TKontoList& lbList,
                      TKontoList& cbList);
// The window program's start, without the accounts dialog: the stored accounts (LoadList)
// into the window's list, "LastUser" selected. Returns how the file was found.
TSettingsLoad LoadStartupAccounts(const std::string& settingsFile, TKontoList& cbList);

// The dialog's save button, under the settings lock: SaveList, unless the file on disk is
// damaged or unreadable and `replaceDamaged` is false (Refused: nothing is written and the
// lists stay); then KontaToMain and select the account that was selected before.
TAccountsSave SaveListAndReselect(const std::string& settingsFile, const TKontoList& lbList,
                                  TKontoList& cbList, bool replaceDamaged = false);

// The main window closing, under the settings lock: stores `lastUser` as "LastUser" only
// in a file that reads soundly; with no file nothing is written (NotWritten), and a
// damaged or unreadable one is left as it is (Refused).
TAccountsSave StoreLastUser(const std::string& settingsFile, std::string_view lastUser);

// The account that a download from the stored accounts uses: `login` (without regard to
// case) when given, else the last used one, else the first in list order. Nothing when
// `login` names no account or there are no accounts.
std::optional<TKonto> FindDownloadAccount(const TAccountsFile& file, std::string_view login);

}  // namespace orvena
