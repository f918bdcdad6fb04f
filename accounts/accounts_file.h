// Accounts in the settings file: one section per login plus "Setup" with "LastUser", and
// the list operations that the window, the accounts dialog and orvena-cli share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/konto.h"
#include "accounts/konto_list.h"
#include "common/ini_store.h"

namespace orvena {

struct TAccountsFile {
  std::vector<TKonto> Accounts;  // in file order
  std::string LastUser;          // "Setup"/"LastUser", empty when missing
  bool Readable = false;         // the file existed and could be read
};

// Reads the whole file. A missing or unreadable file gives Readable false and no accounts.
TAccountsFile LoadAccounts(const std::string& settingsFile);

// The accounts of a store in section order, "Setup" (any letter case) skipped, missing
// entries taking their defaults.
std::vector<TKonto> ReadAccounts(const TMemIniFile& store);
// Appends each account's section with its eight entries.
void WriteAccounts(TMemIniFile& store, const std::vector<TKonto>& accounts);

// The dialog's list: adds the file's accounts to `list` (sorted insertion). A missing or
// unreadable file leaves the list unchanged and returns false.
bool LoadList(const std::string& settingsFile, TKontoList& list);
// Writes the accounts of `list`, in list order, as a new file without "Setup".
bool SaveList(const std::string& settingsFile, const TKontoList& list);
// Like SaveList, but keeps "LastUser" in the same write (orvena-cli has no window whose
// closing would store it again).
bool SaveAccounts(const std::string& settingsFile, const std::vector<TKonto>& accounts,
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

// The dialog's save button: SaveList, KontaToMain, select the account that was selected
// before. Returns whether the list has items (the download button's enabled state).
bool SaveListAndReselect(const std::string& settingsFile, const TKontoList& lbList,
                         TKontoList& cbList);

// The main window closing: stores `lastUser` as "LastUser" only when the file could be
// read; with no file nothing is written. Returns whether it was written.
bool StoreLastUser(const std::string& settingsFile, std::string_view lastUser);

// The account that a download from the stored accounts uses: `login` (without regard to
// case) when given, else the last used one, else the first in list order. Nothing when
// `login` names no account or there are no accounts.
std::optional<TKonto> FindDownloadAccount(const TAccountsFile& file, std::string_view login);

}  // namespace orvena
