// The settings file from its bytes to accounts and back: decrypted, read as the store's
// text, the accounts taken out, written into a new store, encrypted and read again. After
// one such round the accounts must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/accounts_file.h"
#include "common/ini_store.h"
#include "common/settings_file.h"
#include "common/settings_key.h"

namespace {

bool Same(const orvena::TKonto& a, const orvena::TKonto& b) {
  return a.Login == b.Login && a.Pass == b.Pass && a.ID == b.ID && a.Orvena == b.Orvena &&
         a.Rychly == b.Rychly && a.Faktury == b.Faktury && a.SN == b.SN && a.WebPID == b.WebPID &&
         a.NoWebPID == b.NoWebPID;
}

bool Same(const std::vector<orvena::TKonto>& a, const std::vector<orvena::TKonto>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

std::vector<orvena::TKonto> FromBytes(std::string_view bytes, const std::string& key) {
  orvena::TMemIniFile store;
  store.SetText(orvena::CryptSettingsText(bytes, key));
  return orvena::ReadAccounts(store);
}

std::string ToBytes(const std::vector<orvena::TKonto>& accounts, const std::string& key) {
  orvena::TMemIniFile store;
  orvena::WriteAccounts(store, accounts);
  return orvena::CryptSettingsText(store.GetText(), key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string key = orvena::GetSettingsKey();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto first = FromBytes(bytes, key);
  const auto second = FromBytes(ToBytes(first, key), key);
  const auto third = FromBytes(ToBytes(second, key), key);
  if (!Same(second, third)) __builtin_trap();
  return 0;
}
