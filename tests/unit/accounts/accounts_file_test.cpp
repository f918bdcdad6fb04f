#include "accounts/accounts_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "common/settings_file.h"
#include "common/settings_key.h"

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
  EXPECT_EQ(ReadText(),
            "[jan]\r\nPass=tajne\r\nID=1234\r\nOrvena=1\r\nFaktury=1\r\nRychly=1\r\nSN=SN0001\r\n"
            "WebPID=54321\r\nNoWebPID=1\r\n\r\n"
            "[eva]\r\nPass=\r\nID=\r\nOrvena=0\r\nFaktury=1\r\nRychly=0\r\nSN=\r\nWebPID=\r\n"
            "NoWebPID=0\r\n\r\n"
            "[Setup]\r\nLastUser=eva\r\n\r\n");

  const TAccountsFile loaded = LoadAccounts(file_);
  EXPECT_TRUE(loaded.Readable);
  EXPECT_EQ(loaded.LastUser, "eva");
  ASSERT_EQ(loaded.Accounts.size(), 2u);
  const TKonto& jan = loaded.Accounts[0];
  EXPECT_EQ(std::tie(jan.Login, jan.Pass, jan.ID, jan.Orvena, jan.Rychly, jan.Faktury, jan.SN,
                     jan.WebPID, jan.NoWebPID),
            std::tie(first.Login, first.Pass, first.ID, first.Orvena, first.Rychly, first.Faktury,
                     first.SN, first.WebPID, first.NoWebPID));

  // The dialog's save writes no "Setup".
  TKontoList list;
  list.Add(first);
  ASSERT_TRUE(SaveList(file_, list));
  EXPECT_EQ(ReadText().find("Setup"), std::string::npos);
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
  ASSERT_TRUE(LoadList(file_, list));
  EXPECT_EQ(Logins(list.Items()), (std::vector<std::string>{"alfa", "empty", "kept", "zeta"}));
}

TEST_F(AccountsFileTest, MissingOrUnreadableFileGivesNoAccounts) {
  TKontoList list;
  list.Add(Konto("kept"));
  EXPECT_FALSE(LoadList(file_, list));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(LoadAccounts(file_).Readable);
  EXPECT_FALSE(ReadLastUser(file_).has_value());

  fs::create_directory(file_);
  EXPECT_FALSE(LoadList(file_, list));
  EXPECT_FALSE(LoadAccounts(file_).Readable);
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
  EXPECT_EQ(Logins(LoadAccounts(file_).Accounts),
            (std::vector<std::string>{"ALFA", "beta", "delta"}));

  // The selected account was renamed away: the first one is selected.
  TKonto renamed = lbList[2];
  renamed.Login = "epsilon";
  lbList.Set(2, renamed);
  EXPECT_TRUE(SaveListAndReselect(file_, lbList, cbList));
  EXPECT_EQ(cbList.SelectedText(), "ALFA");

  // Everything deleted: an empty list, the download button disabled.
  EXPECT_FALSE(SaveListAndReselect(file_, TKontoList{}, cbList));
  EXPECT_EQ(cbList.ItemIndex(), -1);
  EXPECT_TRUE(LoadAccounts(file_).Readable);
}

TEST_F(AccountsFileTest, ClosingStoresLastUserOnlyInAReadableFile) {
  EXPECT_FALSE(StoreLastUser(file_, "alfa"));
  EXPECT_FALSE(fs::exists(file_));  // no file means no file written
  EXPECT_TRUE(fs::is_empty(folder_));

  WriteText("[Setup]\r\nLastUser=old\r\n[alfa]\r\nPass=p\r\n");
  EXPECT_TRUE(StoreLastUser(file_, "alfa"));
  // "Setup" stays where it stood.
  EXPECT_EQ(ReadText(), "[Setup]\r\nLastUser=alfa\r\n\r\n[alfa]\r\nPass=p\r\n\r\n");
  EXPECT_TRUE(StoreLastUser(file_, ""));
  EXPECT_EQ(ReadLastUser(file_), std::optional<std::string>(""));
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
