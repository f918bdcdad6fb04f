#include "accounts/accounts_file.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/settings_file.h"
#include "common/settings_key.h"
#include "common/text.h"
#include "tests/support/child_process.h"

namespace orvena {
namespace {

namespace fs = std::filesystem;

TKonto Konto(std::string login, std::string pass = "") {
  TKonto konto;
  konto.Login = std::move(login);
  konto.Pass = std::move(pass);
  konto.Orvena = true;
  return konto;
}

// SHA-256 in lower-case hex, computed here as the file format defines it.
std::string Sha256(std::string_view text) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int k = 0; k < length; ++k) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex += kHex[digest[k] >> 4];
    hex += kHex[digest[k] & 15];
  }
  return hex;
}

std::vector<std::string> Logins(const std::vector<TKonto>& accounts) {
  std::vector<std::string> logins;
  for (const auto& konto : accounts) logins.push_back(konto.Login);
  return logins;
}

class AccountsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvena-accounts-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = (folder_ / "settings.dat").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // Writes a plain settings text as the encrypted file.
  void WriteText(std::string_view text) {
    TMemIniFile store;
    store.SetText(text);
    ASSERT_TRUE(SaveSettings(file_, store));
  }
  std::string ReadText() {
    TMemIniFile store;
    EXPECT_TRUE(LoadSettings(file_, store));
    return store.GetText();
  }
  static std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  fs::path folder_;
  std::string file_;
};

TEST_F(AccountsFileTest, FileLayoutOfTwoAccountsAndSetup) {
  TKonto first = Konto("jan", "tajne");
  first.ID = "1234";
  first.Faktury = true;
  first.Rychly = true;
  first.SN = "SN0001";
  first.WebPID = "54321";
  first.NoWebPID = true;
  TKonto second = Konto("eva");
  second.Orvena = false;
  second.Faktury = true;
  ASSERT_TRUE(SaveAccounts(file_, {first, second}, "eva"));
  // "Setup" comes first, its checksum covering the text of the account sections.
  const std::string accounts =
      "[jan]\r\nPass=tajne\r\nID=1234\r\nOrvena=1\r\nFaktury=1\r\nRychly=1\r\nSN=SN0001\r\n"
      "WebPID=54321\r\nNoWebPID=1\r\n\r\n"
      "[eva]\r\nPass=\r\nID=\r\nOrvena=0\r\nFaktury=1\r\nRychly=0\r\nSN=\r\nWebPID=\r\n"
      "NoWebPID=0\r\n\r\n";
  EXPECT_EQ(ReadText(),
            "[Setup]\r\nChecksum=" + Sha256(accounts) + "\r\nLastUser=eva\r\n\r\n" + accounts);

  const TAccountsFile loaded = LoadAccounts(file_);
  EXPECT_TRUE(loaded.Readable);
  EXPECT_EQ(loaded.LastUser, "eva");
  ASSERT_EQ(loaded.Accounts.size(), 2u);
  const TKonto& jan = loaded.Accounts[0];
  EXPECT_EQ(std::tie(jan.Login, jan.Pass, jan.ID, jan.Orvena, jan.Rychly, jan.Faktury, jan.SN,
                     jan.WebPID, jan.NoWebPID),
            std::tie(first.Login, first.Pass, first.ID, first.Orvena, first.Rychly, first.Faktury,
                     first.SN, first.WebPID, first.NoWebPID));

  // The dialog's save writes no "LastUser".
  TKontoList list;
  list.Add(first);
  ASSERT_TRUE(SaveList(file_, list));
  EXPECT_EQ(ReadText().find("LastUser"), std::string::npos);
  EXPECT_EQ(LoadAccounts(file_).Load.State, TSettingsState::Sound);
}

TEST_F(AccountsFileTest, ReadingSkipsSetupAndFillsDefaults) {
  WriteText(
      "[zeta]\r\nPass=p\r\nOrvena=0\r\nFaktury=0x0\r\nRychly=0x1\r\nNoWebPID=yes\r\n"
      "[SETUP]\r\nLastUser=x\r\n[setup]\r\n[sEtUp]\r\n"
      "[empty]\r\n"
      "[alfa]\r\nOrvena=abc\r\nFaktury=\r\n");
  const TAccountsFile loaded = LoadAccounts(file_);
  ASSERT_EQ(Logins(loaded.Accounts), (std::vector<std::string>{"zeta", "empty", "alfa"}));

  const TKonto& zeta = loaded.Accounts[0];
  EXPECT_EQ(zeta.Pass, "p");
  EXPECT_FALSE(zeta.Orvena);
  EXPECT_FALSE(zeta.Faktury);
  EXPECT_TRUE(zeta.Rychly);
  EXPECT_FALSE(zeta.NoWebPID);  // not a number: the default
  for (const TKonto* konto : {&loaded.Accounts[1], &loaded.Accounts[2]}) {
    EXPECT_TRUE(konto->Pass.empty() && konto->ID.empty() && konto->SN.empty() &&
                konto->WebPID.empty())
        << konto->Login;
    EXPECT_TRUE(konto->Orvena && konto->Faktury) << konto->Login;
    EXPECT_FALSE(konto->Rychly || konto->NoWebPID) << konto->Login;
  }

  // The dialog's list is sorted; a list that already has items keeps them.
  TKontoList list;
  list.Add(Konto("kept"));
  EXPECT_EQ(LoadList(file_, list).State, TSettingsState::Sound);  // no checksum: as ever
  EXPECT_EQ(Logins(list.Items()), (std::vector<std::string>{"alfa", "empty", "kept", "zeta"}));
}

TEST_F(AccountsFileTest, MissingOrUnreadableFileGivesNoAccounts) {
  TKontoList list;
  list.Add(Konto("kept"));
  EXPECT_EQ(LoadList(file_, list).State, TSettingsState::Missing);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(LoadAccounts(file_).Readable);
  EXPECT_FALSE(ReadLastUser(file_).has_value());

  // Something that is no file is an error with its reason, not a missing file.
  fs::create_directory(file_);
  const TSettingsLoad load = LoadList(file_, list);
  EXPECT_EQ(load.State, TSettingsState::Unreadable);
  EXPECT_EQ(load.Error, file_ + " is not a regular file");
  EXPECT_FALSE(LoadAccounts(file_).Readable);
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(AccountsFileTest, StartupSelectsTheLastUserElseTheFirst) {
  struct Case {
    const char* what;
    const char* setup;  // nullptr: no Setup section
    std::string expected;
  };
  const Case cases[] = {
      {"last user", "[Setup]\r\nLastUser=beta\r\n", "beta"},
      {"other letter case", "[setup]\r\nLastUser=GAMA\r\n", "gama"},
      {"names no account", "[Setup]\r\nLastUser=omega\r\n", "alfa"},
      {"empty", "[Setup]\r\nLastUser=\r\n", "alfa"},
      {"no Setup", nullptr, "alfa"},
  };
  for (const auto& c : cases) {
    WriteText(std::string("[gama]\r\n[alfa]\r\n[beta]\r\n") + (c.setup ? c.setup : ""));
    TKontoList lbList;
    LoadList(file_, lbList);
    TKontoList cbList;
    cbList.Add(Konto("stale"));
    EXPECT_TRUE(StartupSelection(file_, lbList, cbList)) << c.what;
    EXPECT_EQ(Logins(cbList.Items()), (std::vector<std::string>{"alfa", "beta", "gama"}));
    EXPECT_EQ(cbList.SelectedText(), c.expected) << c.what;
    // The window program's start reads the list for itself, without the dialog.
    TKontoList atStart;
    EXPECT_EQ(LoadStartupAccounts(file_, atStart).State, TSettingsState::Sound) << c.what;
    EXPECT_EQ(Logins(atStart.Items()), Logins(cbList.Items()));
    EXPECT_EQ(atStart.SelectedText(), c.expected) << c.what;
  }

  fs::remove(file_);
  TKontoList lbList;
  TKontoList cbList;
  EXPECT_FALSE(StartupSelection(file_, lbList, cbList));
  EXPECT_EQ(cbList.ItemIndex(), -1);
}

TEST_F(AccountsFileTest, SavingKeepsTheSelectedAccountSelected) {
  TKontoList lbList;
  lbList.Add(Konto("beta"));
  lbList.Add(Konto("delta"));
  TKontoList cbList;
  KontaToMain(lbList, cbList);
  cbList.SetItemIndex(cbList.IndexOf("delta"));

  lbList.Add(Konto("ALFA"));  // sorts before the selected one
  EXPECT_TRUE(SaveListAndReselect(file_, lbList, cbList));
  EXPECT_EQ(cbList.SelectedText(), "delta");
  EXPECT_TRUE(fs::exists(folder_ / "settings.lock"));
  EXPECT_EQ(Logins(LoadAccounts(file_).Accounts),
            (std::vector<std::string>{"ALFA", "beta", "delta"}));

  // The selected account was renamed away: the first one is selected.
  TKonto renamed = lbList[2];
  renamed.Login = "epsilon";
  lbList.Set(2, renamed);
  EXPECT_TRUE(SaveListAndReselect(file_, lbList, cbList));
  EXPECT_EQ(cbList.SelectedText(), "ALFA");

  // Everything deleted: an empty list, the download button disabled.
  EXPECT_TRUE(SaveListAndReselect(file_, TKontoList{}, cbList));
  EXPECT_TRUE(cbList.Empty());
  EXPECT_EQ(cbList.ItemIndex(), -1);
  EXPECT_TRUE(LoadAccounts(file_).Readable);
}

TEST_F(AccountsFileTest, ClosingStoresLastUserOnlyInAReadableFile) {
  EXPECT_EQ(StoreLastUser(file_, "alfa").Status, TAccountsSave::TStatus::NotWritten);
  EXPECT_FALSE(fs::exists(file_));  // no file means no file written
  EXPECT_TRUE(fs::is_empty(folder_));

  // A file of an older version: sealed now, "Setup" moved first, the repeated ones merged
  // into the one that was read.
  WriteText("[alfa]\r\nPass=p\r\n[setup]\r\nLastUser=older\r\n[SETUP]\r\nLastUser=old\r\nX=1\r\n");
  EXPECT_TRUE(StoreLastUser(file_, "alfa"));
  EXPECT_EQ(ReadText(), "[SETUP]\r\nChecksum=" + Sha256("[alfa]\r\nPass=p\r\n\r\n") +
                            "\r\nLastUser=alfa\r\nX=1\r\n\r\n[alfa]\r\nPass=p\r\n\r\n");
  EXPECT_TRUE(StoreLastUser(file_, ""));
  EXPECT_EQ(ReadLastUser(file_), std::optional<std::string>(""));
}

// The plain text of the file on disk, and the file with its byte at `at` changed.
class DamageTest : public AccountsFileTest {
 protected:
  std::string Plain(const fs::path& path) {
    return CryptSettingsText(Bytes(path), GetSettingsKey());
  }
  void Flip(const fs::path& path, std::size_t at) {
    std::string bytes = Bytes(path);
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x04);
    WriteBytes(path, bytes);
  }
  std::vector<std::string> Passwords(const std::vector<TKonto>& accounts) {
    std::vector<std::string> out;
    for (const auto& konto : accounts) out.push_back(konto.Login + ":" + konto.Pass);
    return out;
  }
  const std::vector<TKonto> before_ = {Konto("alfa", "a1"), Konto("beta", "b1"), Konto("gama")};
  const std::vector<TKonto> after_ = {Konto("alfa", "a1"), Konto("beta", "changed"), Konto("gama"),
                                      Konto("delta", "d1")};
  fs::path Temp() const { return folder_ / "settings.temp"; }
};

TEST_F(DamageTest, ADamagedFileIsFoundAndItsBackupTakenWhenTheBackupHolds) {
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"a flipped byte in a password",
       [this] { Flip(file_, Plain(file_).find("Pass=changed") + 6); }},
      {"a flipped byte in a section name",
       [this] { Flip(file_, Plain(file_).find("[gama]") + 2); }},
      {"the line [Setup]", [this] { Flip(file_, 3); }},
      {"half of the file",
       [this] {
         const std::string bytes = Bytes(file_);
         WriteBytes(file_, std::string_view(bytes).substr(0, bytes.size() / 2));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Temp());
    ASSERT_TRUE(SaveAccounts(file_, before_, "beta"));
    ASSERT_TRUE(SaveAccounts(file_, after_, "delta"));  // the backup holds `before_`
    ASSERT_EQ(LoadAccounts(file_).Load.State, TSettingsState::Sound);
    c.damage();

    const TAccountsFile recovered = LoadAccounts(file_);
    EXPECT_EQ(recovered.Load.State, TSettingsState::Recovered);
    EXPECT_TRUE(recovered.Readable);
    EXPECT_EQ(Passwords(recovered.Accounts), Passwords(before_));
    EXPECT_EQ(recovered.LastUser, "beta");

    // A backup that is damaged too, or that no checksum vouches for, is not taken.
    Flip(Temp(), Plain(Temp()).find("Pass=b1") + 5);
    EXPECT_EQ(LoadAccounts(file_).Load.State, TSettingsState::Damaged);
    TMemIniFile older;
    WriteAccounts(older, before_);
    ASSERT_TRUE(SaveSettings(Temp().string(), older));
    const TAccountsFile damaged = LoadAccounts(file_);
    EXPECT_EQ(damaged.Load.State, TSettingsState::Damaged);
    EXPECT_TRUE(damaged.Readable);  // what could be read
  }

  // A sound backup behind a link is not taken either.
  fs::remove(Temp());
  ASSERT_TRUE(SaveAccounts((folder_ / "sound").string(), before_, "beta"));
  fs::create_symlink(folder_ / "sound", Temp());
  EXPECT_EQ(LoadAccounts(file_).Load.State, TSettingsState::Damaged);
}

TEST_F(DamageTest, AFileWithoutChecksumLoadsAsBefore) {
  TMemIniFile older;  // as an older version wrote it: accounts, then "Setup"
  WriteAccounts(older, before_);
  older.WriteString("Setup", "LastUser", "gama");
  ASSERT_TRUE(SaveSettings(file_, older));
  const TAccountsFile loaded = LoadAccounts(file_);
  EXPECT_EQ(loaded.Load.State, TSettingsState::Sound);
  EXPECT_EQ(Passwords(loaded.Accounts), Passwords(before_));
  EXPECT_EQ(loaded.LastUser, "gama");
  EXPECT_EQ(CheckSettings(older), TChecksum::None);
  EXPECT_EQ(CheckSettings(SealSettings(older)), TChecksum::Holds);
}

TEST_F(DamageTest, ADamagedFileIsReplacedOnlyWithTheUsersWord) {
  ASSERT_TRUE(SaveAccounts(file_, before_, "beta"));
  Flip(file_, Plain(file_).find("Pass=b1") + 5);
  const std::string damaged = Bytes(file_);

  TKontoList lbList;
  lbList.Add(Konto("novy"));
  TKontoList cbList;
  cbList.Add(Konto("kept"));
  const TAccountsSave refused = SaveListAndReselect(file_, lbList, cbList);
  EXPECT_EQ(refused.Status, TAccountsSave::TStatus::Refused);
  EXPECT_EQ(refused.Load.State, TSettingsState::Damaged);
  EXPECT_EQ(AccountsSaveText(refused), SettingsStateText(refused.Load));
  EXPECT_EQ(Logins(cbList.Items()), std::vector<std::string>{"kept"});
  EXPECT_EQ(StoreLastUser(file_, "novy").Status, TAccountsSave::TStatus::Refused);
  EXPECT_EQ(Bytes(file_), damaged);

  ASSERT_TRUE(SaveListAndReselect(file_, lbList, cbList, true));
  EXPECT_EQ(Logins(cbList.Items()), std::vector<std::string>{"novy"});
  const TAccountsFile loaded = LoadAccounts(file_);
  EXPECT_EQ(loaded.Load.State, TSettingsState::Sound);
  EXPECT_EQ(Logins(loaded.Accounts), std::vector<std::string>{"novy"});
  EXPECT_EQ(Bytes(Temp()), damaged);  // the damaged file stays at hand as the backup
}

TEST_F(AccountsFileTest, SettingsThatCannotBeReadAreAnErrorAndNothingWaits) {
  ASSERT_TRUE(SaveAccounts(file_, {Konto("alfa")}, "alfa"));
  // A named pipe: reading would wait for a writer.
  const fs::path pipe = folder_ / "pipe" / "settings.dat";
  fs::create_directory(pipe.parent_path());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(test::RunInChild(
                [&] {
                  const TAccountsFile file = LoadAccounts(pipe.string());
                  return file.Load.State == TSettingsState::Unreadable && !file.Readable ? 0 : 1;
                },
                false, std::chrono::seconds(5)),
            0);
  // A folder its user may not search.
  test::GiveToChildUser(folder_);
  fs::permissions(folder_, fs::perms::none);
  const int status = test::RunInChild(
      [&] {
        if (::access(folder_.c_str(), X_OK) == 0) return test::kChildCannot;
        const TAccountsFile file = LoadAccounts(file_);
        TKontoList list;
        return file.Load.State == TSettingsState::Unreadable &&
                       LoadList(file_, list).State == TSettingsState::Unreadable &&
                       SettingsStateText(file.Load).find(std::strerror(EACCES)) != std::string::npos
                   ? 0
                   : 1;
      },
      true);
  fs::permissions(folder_, fs::perms::owner_all);
  if (status == test::kChildCannot) GTEST_SKIP() << "cannot make a folder that refuses a user";
  EXPECT_EQ(status, 0);
}

TEST_F(AccountsFileTest, AFailedSaveIsReportedWithItsReason) {
  const std::string nowhere = (folder_ / "missing" / "settings.dat").string();
  const TAccountsSave saved = SaveAccounts(nowhere, {Konto("alfa")}, std::nullopt);
  EXPECT_EQ(saved.Status, TAccountsSave::TStatus::Failed);
  EXPECT_NE(saved.Error.find((folder_ / "missing").string()), std::string::npos) << saved.Error;
  EXPECT_EQ(AccountsSaveText(saved), std::string("Kontá sa nepodarilo uložiť: "_w) + saved.Error);
  // The dialog's save keeps the window's list as it was.
  TKontoList lbList;
  lbList.Add(Konto("alfa"));
  TKontoList cbList;
  const TAccountsSave dialog = SaveListAndReselect(nowhere, lbList, cbList);
  EXPECT_EQ(dialog.Status, TAccountsSave::TStatus::Failed);
  EXPECT_TRUE(cbList.Empty());
}

TEST(DownloadAccount, LoginElseLastUsedElseFirst) {
  TAccountsFile file;
  file.Accounts = {Konto("gama"), Konto("Alfa"), Konto("beta")};
  file.LastUser = "BETA";
  struct Case {
    const char* login;
    const char* lastUser;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"GAMA", "beta", "gama"}, {"", "BETA", "beta"},  {"", "", "Alfa"},
      {"", "omega", "Alfa"},    {"omega", "beta", {}}, {"gam", "", {}},
  };
  for (const auto& c : cases) {
    file.LastUser = c.lastUser;
    const auto konto = FindDownloadAccount(file, c.login);
    EXPECT_EQ(konto ? std::optional<std::string>(konto->Login) : std::nullopt, c.expected)
        << c.login << "/" << c.lastUser;
  }
  EXPECT_FALSE(FindDownloadAccount(TAccountsFile{}, "").has_value());
}

}  // namespace
}  // namespace orvena
