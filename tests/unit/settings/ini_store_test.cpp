#include "common/ini_store.h"

#include <gtest/gtest.h>

#include <random>

#include "common/ansi_case.h"
#include "common/text.h"

namespace orvena {
namespace {

TMemIniFile FromText(std::string_view text) {
  TMemIniFile store;
  store.SetText(text);
  return store;
}

TEST(IniStore, ReadingTheTextFollowsTheLineRules) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;  // GetText of the rebuilt store
  };
  const Case cases[] = {
      {"empty text", "", ""},
      {"lines before the first section are dropped", "x=1\r\njunk\r\n[A]\r\ny=2\r\n",
       "[A]\r\ny=2\r\n\r\n"},
      {"blanks and control characters trimmed, around the name and value too",
       "  \t[ A b ]\x01 \r\n  k \t=  v w  \r\n", "[A b]\r\nk=v w\r\n\r\n"},
      {"comments and empty lines skipped", "[A]\r\n; c=1\r\n\r\n   \r\n  ;x\r\nk=v\r\n",
       "[A]\r\nk=v\r\n\r\n"},
      {"a line without = is kept", "[A]\r\n  just text \r\n", "[A]\r\njust text\r\n\r\n"},
      {"only the first = splits", "[A]\r\nk = a = b\r\n", "[A]\r\nk=a = b\r\n\r\n"},
      {"lone CR and lone LF end lines, CR LF once", "[A]\rk=1\nl=2\r\n\r\nm=3",
       "[A]\r\nk=1\r\nl=2\r\nm=3\r\n\r\n"},
      {"a NUL byte ends the text", std::string("[A]\r\nk=1\r\n\0[B]\r\nl=2\r\n", 22),
       "[A]\r\nk=1\r\n\r\n"},
      {"a repeated section is appended again", "[A]\r\nk=1\r\n[a]\r\nk=2\r\n",
       "[A]\r\nk=1\r\n\r\n[a]\r\nk=2\r\n\r\n"},
      {"empty section", "[]\r\n[B]", "[]\r\n\r\n[B]\r\n\r\n"},
      {"bracket line that does not end in ]", "[A]\r\n[B\r\n", "[A]\r\n[B\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FromText(c.text).GetText(), c.expected) << c.what;
}

TEST(IniStore, LookupsFindTheLastOccurrenceWithoutRegardToCase) {
  const TMemIniFile store = FromText(
      "[Konto]\r\nPass=first\r\npass=second\r\nnoequals\r\n"
      "[KONTO]\r\nID=1234\r\n"
      "[\xC8"
      "aj]\r\nk=accented\r\n"  // "Čaj"
      "[Other]\r\nPass=other\r\n");
  struct Case {
    const char* section;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"konto", "ID", "1234"},         // the later section of that name
      {"Konto", "Pass", "(default)"},  // the earlier one is not searched
      {"OTHER", "PASS", "other"},
      {"\xE8"
       "AJ",
       "K", "accented"},  // "čAJ": accented letters fold too
      {"Other", "noequals", "(default)"},
      {"Missing", "Pass", "(default)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(store.ReadString(c.section, c.name, "(default)"), c.expected)
        << c.section << "/" << c.name;

  const TMemIniFile entries = FromText("[S]\r\nk=1\r\nK=2\r\n");
  EXPECT_EQ(entries.ReadString("s", "k", ""), "2");
}

TEST(IniStore, ReadBoolTakesDecimalAndHexadecimalIntegers) {
  struct Case {
    const char* value;
    bool def;
    bool expected;
  };
  const Case cases[] = {
      {"1", false, true},
      {"0", true, false},
      {"2", false, true},
      {"-1", false, true},
      {"0x10", false, true},
      {"0X0", true, false},
      {"0xff", false, true},
      {"+0", true, false},
      {"", true, true},
      {"", false, false},
      {"yes", true, true},
      {"yes", false, false},
      {"1a", false, false},
      {"0x", true, true},
      {"0xZZ", false, false},
      {"12 3", true, true},
      {"99999999999999999999", true, true},
  };
  for (const auto& c : cases) {
    TMemIniFile store;
    store.WriteString("S", "b", c.value);
    EXPECT_EQ(store.ReadBool("S", "b", c.def), c.expected) << "\"" << c.value << "\"";
  }
  TMemIniFile empty;
  EXPECT_TRUE(empty.ReadBool("S", "b", true));
}

TEST(IniStore, WritesReplaceInPlaceOrAppend) {
  TMemIniFile store = FromText("[A]\r\nk=1\r\nl=2\r\nk=3\r\n[B]\r\nx=0\r\n[a]\r\nm=4\r\n");
  store.WriteString("A", "K", "new");  // the later "a" section, which has no k: appended
  store.WriteString("b", "X", "5");    // replaced in place, with the new name's case
  store.WriteString("C", "c", "");     // a new section at the end
  store.WriteBool("C", "t", true);
  store.WriteBool("C", "f", false);
  EXPECT_EQ(store.GetText(),
            "[A]\r\nk=1\r\nl=2\r\nk=3\r\n\r\n"
            "[B]\r\nX=5\r\n\r\n"
            "[a]\r\nm=4\r\nK=new\r\n\r\n"
            "[C]\r\nc=\r\nt=1\r\nf=0\r\n\r\n");

  TMemIniFile repeated = FromText("[S]\r\nk=1\r\nl=2\r\nk=3\r\n");
  repeated.WriteString("S", "k", "9");  // the last occurrence is the one replaced
  EXPECT_EQ(repeated.GetText(), "[S]\r\nk=1\r\nl=2\r\nk=9\r\n\r\n");
  EXPECT_EQ(repeated.ReadSections(), std::vector<std::string>{"S"});
}

TEST(IniStore, BlanksAtTheEndsOfAValueDoNotSurviveTheText) {
  TMemIniFile store;
  store.WriteString("S", "v", "  inner  blanks \t");
  EXPECT_EQ(store.ReadString("S", "v", ""), "  inner  blanks \t");
  store.SetText(store.GetText());
  EXPECT_EQ(store.ReadString("S", "v", ""), "inner  blanks");
}

// A line break or NUL inside a written text must not start a line of its own in the file:
// it would add sections or entries, or end the text, on the next load.
TEST(IniStore, LineBreaksInWrittenTextsCannotAddOrCutLines) {
  struct Case {
    const char* what;
    std::string section, name, value;
    std::string expectedSection, expectedName, expectedValue;
  };
  const Case cases[] = {
      {"section in a value", "A", "Pass", "x\r\n[Evil]\r\nPass=y", "A", "Pass", "x[Evil]Pass=y"},
      {"entry in a value", "A", "Pass", "x\nOrvena=0", "A", "Pass", "xOrvena=0"},
      {"lone CR", "A", "k", "a\rb", "A", "k", "ab"},
      {"trailing line end", "A", "k", "heslo\r\n", "A", "k", "heslo"},
      {"NUL", "A", "k", std::string("a\0b", 3), "A", "k", "ab"},
      {"section name", "us\r\ner", "k", "v", "user", "k", "v"},
      {"entry name", "A", "k\n[B]\nj", "v", "A", "k[B]j", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemIniFile store;
    store.WriteString(c.section, c.name, c.value);
    store.WriteString("Z", "after", "kept");
    store.SetText(store.GetText());
    EXPECT_EQ(store.ReadSections(), (std::vector<std::string>{c.expectedSection, "Z"}));
    EXPECT_EQ(store.ReadString(c.expectedSection, c.expectedName, "(none)"), c.expectedValue);
    EXPECT_EQ(store.ReadString("Z", "after", "(none)"), "kept");
    EXPECT_EQ(store.ReadString(c.expectedSection, "Orvena", "(none)"), "(none)");
  }
}

// The store's look-ups are indexed; a plain model that scans every line from the end
// must agree with it after any mix of writes, reads and rebuilds, in small sections and in
// sections long enough to be indexed.
TEST(IniStore, IndexedLookupsAgreeWithScanningEveryLine) {
  struct TModelSection {
    std::string Name;
    std::vector<std::string> Lines;
  };
  std::vector<TModelSection> model;
  const auto find = [&](std::string_view name) -> TModelSection* {
    for (auto it = model.rbegin(); it != model.rend(); ++it)
      if (AnsiSameText(it->Name, name)) return &*it;
    return nullptr;
  };
  const auto entry = [](TModelSection& s, std::string_view name) -> std::string* {
    for (auto it = s.Lines.rbegin(); it != s.Lines.rend(); ++it) {
      const auto eq = it->find('=');
      if (eq != std::string::npos && AnsiSameText(std::string_view(*it).substr(0, eq), name))
        return &*it;
    }
    return nullptr;
  };

  // Names that differ only in case, accented letters included.
  const std::vector<std::string> sections = {"konto",
                                             "KONTO",
                                             "Konto2",
                                             "\xC8"
                                             "aj",
                                             "\xE8"
                                             "AJ",
                                             "Setup"};
  std::vector<std::string> names;
  for (int k = 0; k < 40; ++k) names.push_back((k % 2 ? "Key" : "kEY") + std::to_string(k % 20));

  std::mt19937 random(7);
  TMemIniFile store;
  for (int step = 0; step < 4000; ++step) {
    const std::string& section = sections[random() % sections.size()];
    const std::string& name = names[random() % (random() % 2 ? 4 : names.size())];
    switch (random() % 10) {
      case 0: {  // a rebuild from text with a repeated section appended
        std::string text = store.GetText() + "[" + section + "]\r\n" + name + "=again\r\n";
        store.SetText(text);
        model.push_back({section, {name + "=again"}});
        break;
      }
      case 1:
      case 2:
      case 3:
      case 4: {
        const std::string value = "v" + std::to_string(step);
        store.WriteString(section, name, value);
        TModelSection* s = find(section);
        if (s == nullptr) {
          model.push_back({section, {}});
          s = &model.back();
        }
        if (std::string* line = entry(*s, name))
          *line = name + "=" + value;
        else
          s->Lines.push_back(name + "=" + value);
        break;
      }
      default: {
        TModelSection* s = find(section);
        std::string* line = s != nullptr ? entry(*s, name) : nullptr;
        const std::string expected = line ? line->substr(line->find('=') + 1) : "(none)";
        ASSERT_EQ(store.ReadString(section, name, "(none)"), expected) << "step " << step;
      }
    }
  }
  std::string text;
  for (const auto& s : model) {
    text += "[" + s.Name + "]\r\n";
    for (const auto& line : s.Lines) text += line + "\r\n";
    text += "\r\n";
  }
  EXPECT_EQ(store.GetText(), text);
  EXPECT_GT(store.SectionCount(), 10u);
}

TEST(AnsiCase, UpperCasesWindows1250Letters) {
  EXPECT_EQ(AnsiUpperCase("abc xyz 019 áäčďéíĺľňóôŕšťúýžąęłńśźż"_w),
            "ABC XYZ 019 ÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽĄĘŁŃŚŹŻ"_w);
  // Signs and letters without an upper-case form in the code page stay.
  EXPECT_EQ(AnsiUpperCase("ß÷˙µ[]<>"_w), "ß÷˙µ[]<>"_w);
  EXPECT_TRUE(AnsiSameText("<NOVÉ KONTO 1>"_w, "<nové konto 1>"_w));
  EXPECT_FALSE(AnsiSameText("konto", "konto "));
}

}  // namespace
}  // namespace orvena
