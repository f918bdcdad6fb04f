#include "accounts/accounts_file.h"

#include <sys/stat.h>

#include "common/ansi_case.h"
#include "common/settings_file.h"

namespace orvena {
namespace {

constexpr std::string_view kSetup = "Setup";
constexpr std::string_view kLastUser = "LastUser";

bool FileExists(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0;
}

}  // namespace

std::vector<TKonto> ReadAccounts(const TMemIniFile& store) {
  std::vector<TKonto> accounts;
  for (const auto& section : store.ReadSections()) {
    if (AnsiSameText(section, kSetup)) continue;
    TKonto konto;
    konto.Login = section;
    konto.Pass = store.ReadString(section, "Pass", "");
    konto.ID = store.ReadString(section, "ID", "");
    konto.Orvena = store.ReadBool(section, "Orvena", true);
    konto.Faktury = store.ReadBool(section, "Faktury", true);
    konto.Rychly = store.ReadBool(section, "Rychly", false);
    konto.SN = store.ReadString(section, "SN", "");
    konto.WebPID = store.ReadString(section, "WebPID", "");
    konto.NoWebPID = store.ReadBool(section, "NoWebPID", false);
    accounts.push_back(std::move(konto));
  }
  return accounts;
}

void WriteAccounts(TMemIniFile& store, const std::vector<TKonto>& accounts) {
  for (const auto& konto : accounts) {
    store.WriteString(konto.Login, "Pass", konto.Pass);
    store.WriteString(konto.Login, "ID", konto.ID);
    store.WriteBool(konto.Login, "Orvena", konto.Orvena);
    store.WriteBool(konto.Login, "Faktury", konto.Faktury);
    store.WriteBool(konto.Login, "Rychly", konto.Rychly);
    store.WriteString(konto.Login, "SN", konto.SN);
    store.WriteString(konto.Login, "WebPID", konto.WebPID);
    store.WriteBool(konto.Login, "NoWebPID", konto.NoWebPID);
  }
}

TAccountsFile LoadAccounts(const std::string& settingsFile) {
  TAccountsFile file;
  TMemIniFile store;
  if (!LoadSettings(settingsFile, store)) return file;
  file.Readable = true;
  file.Accounts = ReadAccounts(store);
  file.LastUser = store.ReadString(kSetup, kLastUser, "");
  return file;
}

bool LoadList(const std::string& settingsFile, TKontoList& list) {
  if (!FileExists(settingsFile)) return false;
  TMemIniFile store;
  if (!LoadSettings(settingsFile, store)) return false;
  for (auto& konto : ReadAccounts(store)) list.Add(std::move(konto));
  return true;
}

bool SaveAccounts(const std::string& settingsFile, const std::vector<TKonto>& accounts,
                  std::optional<std::string_view> lastUser) {
  TMemIniFile store;
  WriteAccounts(store, accounts);
  if (lastUser) store.WriteString(kSetup, kLastUser, *lastUser);
  return SaveSettings(settingsFile, store);
}

bool SaveList(const std::string& settingsFile, const TKontoList& list) {
  return SaveAccounts(settingsFile, list.Items(), std::nullopt);
}

void KontaToMain(const TKontoList& lbList, TKontoList& cbList) {
  cbList.Clear();
  for (const auto& konto : lbList.Items()) cbList.Add(konto);
}

void SelectByText(TKontoList& list, std::string_view text) {
  const int index = list.IndexOf(text);
  list.SetItemIndex(index >= 0 ? index : (list.Empty() ? -1 : 0));
}

std::optional<std::string> ReadLastUser(const std::string& settingsFile) {
  TMemIniFile store;
  if (!LoadSettings(settingsFile, store)) return std::nullopt;
  return store.ReadString(kSetup, kLastUser, "");
}

bool StartupSelection(const std::string& settingsFile, const TKontoList& lbList,
                      TKontoList& cbList) {
  KontaToMain(lbList, cbList);
  SelectByText(cbList, ReadLastUser(settingsFile).value_or(""));
  return !cbList.Empty();
}

bool SaveListAndReselect(const std::string& settingsFile, const TKontoList& lbList,
                         TKontoList& cbList) {
  SaveList(settingsFile, lbList);
  const std::string selected = cbList.SelectedText();
  KontaToMain(lbList, cbList);
  SelectByText(cbList, selected);
  return !cbList.Empty();
}

bool StoreLastUser(const std::string& settingsFile, std::string_view lastUser) {
  TMemIniFile store;
  if (!LoadSettings(settingsFile, store)) return false;
  store.WriteString(kSetup, kLastUser, lastUser);
  return SaveSettings(settingsFile, store);
}

std::optional<TKonto> FindDownloadAccount(const TAccountsFile& file, std::string_view login) {
  TKontoList list;
  for (const auto& konto : file.Accounts) list.Add(konto);
  if (!login.empty()) {
    const int index = list.IndexOf(login);
    if (index < 0) return std::nullopt;
    return list[index];
  }
  SelectByText(list, file.LastUser);
  if (const TKonto* konto = list.Selected()) return *konto;
  return std::nullopt;
}

}  // namespace orvena
