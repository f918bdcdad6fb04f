#include "accounts/konto_list.h"

#include <gtest/gtest.h>

#include "accounts/konto_check.h"
#include "common/text.h"

namespace orvena {
namespace {

TKonto Konto(std::string login, bool orvena = true, bool rychly = false, bool faktury = false) {
  TKonto konto;
  konto.Login = std::move(login);
  konto.Orvena = orvena;
  konto.Rychly = rychly;
  konto.Faktury = faktury;
  return konto;
}

std::vector<std::string> Logins(const TKontoList& list) {
  std::vector<std::string> logins;
  for (const auto& konto : list.Items()) logins.push_back(konto.Login);
  return logins;
}

TKontoList ListOf(std::initializer_list<std::string_view> logins) {
  TKontoList list;
  for (const auto login : logins) list.Add(Konto(std::string(login)));
  return list;
}

TEST(KontoList, SortsWithoutRegardToCaseAndFindsWholeNames) {
  TKontoList list = ListOf({"beta", "Alfa", "gama", "alfa2", "BETA1", "Ábel"_w, "zeta", "Čaj"_w});
  EXPECT_EQ(Logins(list),
            (std::vector<std::string>{std::string("Ábel"_w), "Alfa", "alfa2", "beta", "BETA1",
                                      std::string("Čaj"_w), "gama", "zeta"}));
  EXPECT_EQ(list.IndexOf("ALFA"), 1);
  EXPECT_EQ(list.IndexOf("áBEL"_w), 0);
  EXPECT_EQ(list.IndexOf("alf"), -1);
  EXPECT_EQ(list.IndexOf("alfa "), -1);

  // The selection stays on its item when another one is inserted before it.
  list.SetItemIndex(list.IndexOf("gama"));
  list.Add(Konto("delta"));
  EXPECT_EQ(list.SelectedText(), "gama");
  list.SetItemIndex(99);
  EXPECT_EQ(list.Selected(), nullptr);
  EXPECT_EQ(list.SelectedText(), "");
}

TEST(KontoList, NewAccountTakesTheSmallestFreeNumber) {
  struct Case {
    std::vector<std::string> present;
    std::string expected;
  };
  const std::string one(NewKontoName(TKontoList{}));
  EXPECT_EQ(one, "<nové konto 1>"_w);
  const Case cases[] = {
      {{}, std::string("<nové konto 1>"_w)},
      {{std::string("<nové konto 1>"_w), std::string("<nové konto 3>"_w)},
       std::string("<nové konto 2>"_w)},
      {{std::string("<NOVÉ KONTO 1>"_w), std::string("<nové konto 2>"_w)},
       std::string("<nové konto 3>"_w)},
      {{"<nové konto 1> ", std::string("nové konto 1"_w)}, std::string("<nové konto 1>"_w)},
  };
  for (const auto& c : cases) {
    TKontoList list;
    for (const auto& login : c.present) list.Add(Konto(login));
    EXPECT_EQ(NewKontoName(list), c.expected);
  }

  TKontoList list = ListOf({"zeta"});
  const int index = AddNewKonto(list);
  EXPECT_EQ(list.ItemIndex(), index);
  const TKonto& added = list[index];
  EXPECT_EQ(added.Login, "<nové konto 1>"_w);
  EXPECT_TRUE(added.Orvena);
  EXPECT_FALSE(added.Faktury || added.Rychly || added.NoWebPID);
  EXPECT_TRUE(added.Pass.empty() && added.ID.empty() && added.SN.empty() && added.WebPID.empty());
}

TEST(KontoList, ChangesAreCheckedInTheDialogsOrder) {
  struct Case {
    const char* what;
    TKonto fields;
    TKontoCheck expected;
  };
  const Case cases[] = {
      {"accepted", Konto("gama", true, true, true), TKontoCheck::Ok},
      {"own name in another case", Konto("BETA"), TKontoCheck::Ok},
      {"empty login first", Konto("", false, false, false), TKontoCheck::NoLogin},
      {"another account's name in any case", Konto("ALFA", false, false, false),
       TKontoCheck::DuplicateLogin},
      {"no statement", Konto("gama", false, false, false), TKontoCheck::NoStatement},
      {"the settings' own section name", Konto("sETUP"), TKontoCheck::ReservedLogin},
      {"fast internet alone is a statement", Konto("gama", false, true, false), TKontoCheck::Ok},
      {"invoices alone is a statement", Konto("gama", false, false, true), TKontoCheck::Ok},
  };
  for (const auto& c : cases) {
    TKontoList list = ListOf({"alfa", "beta"});
    list.SetItemIndex(1);
    TKonto fields = c.fields;
    fields.Pass = "secret";
    const auto result = KontoChange(list, fields);
    EXPECT_EQ(result.Check, c.expected) << c.what;
    EXPECT_EQ(result.Written, c.expected == TKontoCheck::Ok) << c.what;
    if (c.expected == TKontoCheck::Ok) {
      EXPECT_EQ(list[1].Login, fields.Login) << c.what;  // renamed in place, not re-sorted
      EXPECT_EQ(list[1].Pass, "secret") << c.what;
    } else {
      EXPECT_EQ(Logins(list), (std::vector<std::string>{"alfa", "beta"})) << c.what;
      EXPECT_EQ(list[1].Pass, "") << c.what;
      EXPECT_FALSE(KontoCheckMessage(c.expected).empty());
    }
  }

  // A rename keeps the item's place until the list is rebuilt.
  TKontoList list = ListOf({"alfa", "beta"});
  list.SetItemIndex(0);
  ASSERT_TRUE(KontoChange(list, Konto("zulu")).Written);
  EXPECT_EQ(Logins(list), (std::vector<std::string>{"zulu", "beta"}));

  // Without a selection nothing is written and no error is raised.
  list.SetItemIndex(-1);
  const auto result = KontoChange(list, Konto("new"));
  EXPECT_EQ(result.Check, TKontoCheck::Ok);
  EXPECT_FALSE(result.Written);
}

// What the settings file cannot keep is refused, by the dialog and by orvena-cli alike.
TEST(KontoFields, TextsTheSettingsFileCannotKeepAreRefused) {
  struct Case {
    const char* utf8;
    std::size_t max;
    TFieldProblem expected;
  };
  const Case cases[] = {
      {"jan", 15, TFieldProblem::None},
      {"", 15, TFieldProblem::None},
      {"Šimon Ďurček", 15, TFieldProblem::None},
      {"a b", 15, TFieldProblem::None},
      {"€‚„…‰", 5, TFieldProblem::None},
      {"ľščťžýáíéúäôňďĺ", 15, TFieldProblem::None},  // 15 characters, 30 bytes of UTF-8
      {"abc ", 15, TFieldProblem::BlankAtEnd},
      {" abc", 15, TFieldProblem::BlankAtEnd},
      {"Setup ", 15, TFieldProblem::BlankAtEnd},
      {"日本", 15, TFieldProblem::NotWindows1250},
      {"Łódź😀", 15, TFieldProblem::NotWindows1250},
      {"\xff", 15, TFieldProblem::NotWindows1250},  // not UTF-8 at all
      {"a\tb", 15, TFieldProblem::ControlCharacter},
      {"new\r\n[Setup]", 15, TFieldProblem::ControlCharacter},
      {"abcdefghijklmnop", 15, TFieldProblem::TooLong},
      {"abcdefghijklmnop", 0, TFieldProblem::None},  // no limit
  };
  for (const auto& c : cases) {
    std::string cp1250 = "untouched";
    EXPECT_EQ(CheckFieldText(c.utf8, c.max, cp1250), c.expected) << c.utf8;
    EXPECT_EQ(cp1250, c.expected == TFieldProblem::None ? Utf8ToCp1250(c.utf8) : "untouched")
        << c.utf8;
  }
  EXPECT_EQ(CheckFieldBytes("heslo\xE1", 15), TFieldProblem::None);
  EXPECT_EQ(CheckFieldBytes("heslo ", 15), TFieldProblem::BlankAtEnd);

  // The dialog checks its fields in their order: the first problem is shown.
  const auto check = [](const char* login, const char* pass, const char* sn) {
    const TKontoFieldCheck c = CheckKontoFields(login, pass, "1234", "12345", sn);
    return std::pair(c.Field, c.Problem);
  };
  EXPECT_EQ(check("jan", "heslo", ""), std::pair(TKontoField::Login, TFieldProblem::None));
  EXPECT_EQ(check("jan ", " heslo", "日本"),
            std::pair(TKontoField::Login, TFieldProblem::BlankAtEnd));
  EXPECT_EQ(check("jan", " heslo", "日本"),
            std::pair(TKontoField::Pass, TFieldProblem::BlankAtEnd));
  EXPECT_EQ(check("jan", "heslo", "日本"),
            std::pair(TKontoField::SN, TFieldProblem::NotWindows1250));
}

TEST(KontoFields, OneMessageForTheCommandLineAndTheDialog) {
  struct Case {
    TFieldProblem problem;
    std::size_t max;
    const char* cli;  // UTF-8, for "LOGIN"
  };
  const Case cases[] = {
      {TFieldProblem::None, 15, ""},
      {TFieldProblem::NotWindows1250, 15, "LOGIN obsahuje znaky, ktoré Windows-1250 nepozná"},
      {TFieldProblem::ControlCharacter, 15, "LOGIN nesmie obsahovať riadiace znaky"},
      {TFieldProblem::BlankAtEnd, 15, "LOGIN nesmie začínať ani končiť medzerou"},
      {TFieldProblem::TooLong, 15, "LOGIN môže mať najviac 15 znakov"},
      {TFieldProblem::TooLong, 4, "LOGIN môže mať najviac 4 znaky"},
      {TFieldProblem::TooLong, 1, "LOGIN môže mať najviac 1 znak"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp1250ToUtf8(FieldProblemMessage(c.problem, "LOGIN", c.max)), c.cli);
  // The dialog names the field by its label and ends the message like its others.
  EXPECT_EQ(Cp1250ToUtf8(KontoFieldMessage(TKontoField::Login, TFieldProblem::BlankAtEnd)),
            "Prihlasovacie meno nesmie začínať ani končiť medzerou!");
  EXPECT_EQ(Cp1250ToUtf8(KontoFieldMessage(TKontoField::Pass, TFieldProblem::NotWindows1250)),
            "Heslo obsahuje znaky, ktoré Windows-1250 nepozná!");
  EXPECT_EQ(Cp1250ToUtf8(KontoFieldMessage(TKontoField::ID, TFieldProblem::TooLong)),
            "ID môže mať najviac 4 znaky!");
  EXPECT_EQ(KontoFieldMessage(TKontoField::SN, TFieldProblem::None), "");
}

TEST(KontoList, MessagesAreTheDialogsTexts) {
  EXPECT_EQ(KontoCheckMessage(TKontoCheck::Ok), "");
  EXPECT_EQ(KontoCheckMessage(TKontoCheck::NoLogin),
            "Musíte zadať minimálne prihlasovacie meno!"_w);
  EXPECT_EQ(KontoCheckMessage(TKontoCheck::DuplicateLogin),
            "Takéto prihlasovacie meno už existuje!"_w);
  EXPECT_EQ(
      KontoCheckMessage(TKontoCheck::NoStatement),
      "Musíte zvoliť aspoň jeden z výpisov \"Orvena\", \"Faktúry\" alebo \"Rýchly internet\"!"_w);
}

TEST(KontoList, DeletingSelectsTheNextOrThePreviousItem) {
  struct Case {
    int selected;
    std::vector<std::string> remaining;
    std::string nowSelected;
  };
  const Case cases[] = {
      {0, {"b", "c"}, "b"},
      {1, {"a", "c"}, "c"},
      {2, {"a", "b"}, "b"},
  };
  for (const auto& c : cases) {
    TKontoList list = ListOf({"a", "b", "c"});
    list.SetItemIndex(c.selected);
    EXPECT_TRUE(DeleteSelected(list));
    EXPECT_EQ(Logins(list), c.remaining);
    EXPECT_EQ(list.SelectedText(), c.nowSelected);
  }
  TKontoList single = ListOf({"a"});
  EXPECT_FALSE(DeleteSelected(single));  // nothing selected
  single.SetItemIndex(0);
  EXPECT_TRUE(DeleteSelected(single));
  EXPECT_TRUE(single.Empty());
  EXPECT_EQ(single.ItemIndex(), -1);
}

}  // namespace
}  // namespace orvena
