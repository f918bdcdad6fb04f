#include "accounts/accounts_file.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "common/ansi_case.h"
#include "common/digest.h"
#include "common/settings_file.h"
#include "common/settings_lock.h"
#include "common/text.h"

namespace orvena {
namespace {

constexpr std::string_view kSetup = "Setup";
constexpr std::string_view kLastUser = "LastUser";
constexpr std::string_view kChecksum = "Checksum";

bool IsSetup(std::string_view section) {
  return AnsiSameText(section, kSetup);
}

// The entry name of a line, empty for a line without "=".
std::string_view EntryName(std::string_view line) {
  const auto eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

bool IsChecksumLine(std::string_view line) {
  return line.find('=') != std::string_view::npos && AnsiSameText(EntryName(line), kChecksum);
}

std::string Sha256Hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const std::uint8_t byte : Sha256(text)) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

// The checksum of every section but "Setup", over the text that GetText writes for them.
std::string AccountsChecksum(const TMemIniFile& store) {
  std::string text;
  for (std::size_t k = 0; k < store.SectionCount(); ++k)
    if (!IsSetup(store.SectionName(k))) store.AppendSectionText(k, text);
  return Sha256Hex(text);
}

TAccountsSave Failed(std::string error) {
  return {TAccountsSave::TStatus::Failed, std::move(error), {}};
}

TAccountsSave SaveSealed(const std::string& settingsFile, const TMemIniFile& store) {
  const TSettingsResult saved = SaveSettings(settingsFile, SealSettings(store));
  if (!saved) return Failed(saved.Error);
  return {};
}

}  // namespace

std::string SettingsStateText(const TSettingsLoad& load) {
  std::string text;
  switch (load.State) {
    case TSettingsState::Missing:
    case TSettingsState::Sound:
      break;
    case TSettingsState::Recovered:
      text += "Nastavenia sú poškodené, kontá sú zo zálohy spred posledného uloženia."_w;
      break;
    case TSettingsState::Damaged:
      text += "Nastavenia sú poškodené a záloha nie je použiteľná, kontá môžu byť neúplné."_w;
      break;
    case TSettingsState::Unreadable:
      text += "Nastavenia sa nedajú prečítať: "_w;
      text += Utf8ToCp1250(load.Error);
      break;
  }
  return text;
}

std::string AccountsSaveText(const TAccountsSave& save) {
  std::string text;
  switch (save.Status) {
    case TAccountsSave::TStatus::Saved:
    case TAccountsSave::TStatus::NotWritten:
      break;
    case TAccountsSave::TStatus::Refused:
      text = SettingsStateText(save.Load);
      break;
    case TAccountsSave::TStatus::Failed:
      text += "Kontá sa nepodarilo uložiť: "_w;
      text += Utf8ToCp1250(save.Error);
      break;
  }
  return text;
}

TChecksum CheckSettings(const TMemIniFile& store) {
  const std::string stored = store.ReadString(kSetup, kChecksum, "");
  if (stored.empty()) {
    // Sealed files carry the entry in "Setup" only; elsewhere it means that the line
    // "[Setup]" itself was damaged.
    for (std::size_t k = 0; k < store.SectionCount(); ++k)
      for (const auto& line : store.SectionLines(k))
        if (IsChecksumLine(line)) return TChecksum::Wrong;
    return TChecksum::None;
  }
  return stored == AccountsChecksum(store) ? TChecksum::Holds : TChecksum::Wrong;
}

TMemIniFile SealSettings(const TMemIniFile& store) {
  // The checksum covers the text as a load gives it back (names and values trimmed).
  TMemIniFile read;
  read.SetText(store.GetText());
  std::vector<std::string> setup = {std::string(kChecksum) + "=" + AccountsChecksum(read)};
  std::string setupName(kSetup);
  // Look-ups find the last "Setup"; earlier ones were never read.
  for (std::size_t k = read.SectionCount(); k-- > 0;) {
    if (!IsSetup(read.SectionName(k))) continue;
    setupName = read.SectionName(k);
    for (const auto& line : read.SectionLines(k))
      if (!IsChecksumLine(line)) setup.push_back(line);
    break;
  }
  TMemIniFile sealed;
  sealed.AppendSection(setupName, setup);
  for (std::size_t k = 0; k < read.SectionCount(); ++k)
    if (!IsSetup(read.SectionName(k)))
      sealed.AppendSection(read.SectionName(k), read.SectionLines(k));
  return sealed;
}

TSettingsLoad LoadSettingsChecked(const std::string& settingsFile, TMemIniFile& store) {
  TMemIniFile read;
  const TSettingsResult result = LoadSettings(settingsFile, read);
  if (result.Missing()) return {TSettingsState::Missing, {}};
  if (!result) return {TSettingsState::Unreadable, result.Error};
  if (CheckSettings(read) != TChecksum::Wrong) {
    store = std::move(read);
    return {TSettingsState::Sound, {}};
  }
  TMemIniFile backup;
  if (LoadBackup(settingsFile, backup) && CheckSettings(backup) == TChecksum::Holds) {
    store = std::move(backup);
    return {TSettingsState::Recovered, {}};
  }
  store = std::move(read);
  return {TSettingsState::Damaged, {}};
}

std::vector<TKonto> ReadAccounts(const TMemIniFile& store) {
  std::vector<TKonto> accounts;
  for (std::size_t k = 0; k < store.SectionCount(); ++k) {
    const std::string& section = store.SectionName(k);
    if (IsSetup(section)) continue;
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
  file.Load = LoadSettingsChecked(settingsFile, store);
  if (file.Load.State == TSettingsState::Missing || file.Load.State == TSettingsState::Unreadable)
    return file;
  file.Readable = true;
  file.Accounts = ReadAccounts(store);
  file.LastUser = store.ReadString(kSetup, kLastUser, "");
  return file;
}

TSettingsLoad LoadList(const std::string& settingsFile, TKontoList& list) {
  TAccountsFile file = LoadAccounts(settingsFile);
  for (auto& konto : file.Accounts) list.Add(std::move(konto));
  return file.Load;
}

TAccountsSave SaveAccounts(const std::string& settingsFile, const std::vector<TKonto>& accounts,
                           std::optional<std::string_view> lastUser) {
  TMemIniFile store;
  WriteAccounts(store, accounts);
  if (lastUser) store.WriteString(kSetup, kLastUser, *lastUser);
  return SaveSealed(settingsFile, store);
}

TAccountsSave SaveList(const std::string& settingsFile, const TKontoList& list) {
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
  const TSettingsLoad load = LoadSettingsChecked(settingsFile, store);
  if (load.State == TSettingsState::Missing || load.State == TSettingsState::Unreadable)
    return std::nullopt;
  return store.ReadString(kSetup, kLastUser, "");
}

bool StartupSelection(const std::string& settingsFile, const TKontoList& lbList,
                      TKontoList& cbList) {
  KontaToMain(lbList, cbList);
  SelectByText(cbList, ReadLastUser(settingsFile).value_or(""));
  return !cbList.Empty();
}

TSettingsLoad LoadStartupAccounts(const std::string& settingsFile, TKontoList& cbList) {
  TKontoList stored;
  const TSettingsLoad load = LoadList(settingsFile, stored);
  StartupSelection(settingsFile, stored, cbList);
  return load;
}

TAccountsSave SaveListAndReselect(const std::string& settingsFile, const TKontoList& lbList,
                                  TKontoList& cbList, bool replaceDamaged) {
  const TSettingsLock lock(settingsFile);
  if (!lock.Ok()) return Failed(lock.Error());
  if (!replaceDamaged) {
    TMemIniFile onDisk;
    const TSettingsLoad load = LoadSettingsChecked(settingsFile, onDisk);
    if (!load.MayReplace()) return {TAccountsSave::TStatus::Refused, {}, load};
  }
  TAccountsSave saved = SaveList(settingsFile, lbList);
  if (!saved) return saved;
  const std::string selected = cbList.SelectedText();
  KontaToMain(lbList, cbList);
  SelectByText(cbList, selected);
  return saved;
}

TAccountsSave StoreLastUser(const std::string& settingsFile, std::string_view lastUser) {
  // Without a settings file the closing window leaves no file behind, a lock file neither.
  struct stat st {};
  if (::lstat(settingsFile.c_str(), &st) != 0 && errno == ENOENT)
    return {TAccountsSave::TStatus::NotWritten, {}, {}};
  const TSettingsLock lock(settingsFile);
  if (!lock.Ok()) return Failed(lock.Error());
  TMemIniFile store;
  const TSettingsLoad load = LoadSettingsChecked(settingsFile, store);
  if (load.State == TSettingsState::Missing) return {TAccountsSave::TStatus::NotWritten, {}, load};
  if (!load.MayReplace()) return {TAccountsSave::TStatus::Refused, {}, load};
  store.WriteString(kSetup, kLastUser, lastUser);
  return SaveSealed(settingsFile, store);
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
