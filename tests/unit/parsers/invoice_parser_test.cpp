#include "session/invoice_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parser_fixtures.h"

namespace orvena {
namespace {

using test::LoadPage;

struct TRow {
  std::string caption;
  std::vector<std::string> subItems;
  bool operator==(const TRow&) const = default;
};

void PrintTo(const TRow& row, std::ostream* os) {
  *os << row.caption;
  for (const auto& s : row.subItems) *os << " | " << s;
}

std::vector<TRow> Utf8Rows(const std::vector<TInvoiceRow>& rows) {
  std::vector<TRow> out;
  for (const auto& row : rows) {
    TRow r{Cp1250ToUtf8(row.Caption()), {}};
    for (const auto s : row.SubItems()) r.subItems.push_back(Cp1250ToUtf8(s));
    out.push_back(std::move(r));
  }
  return out;
}

const TNumberFormat kSlovak;

TEST(FindRootNode, ReadsTheScriptVariable) {
  EXPECT_EQ(FindRootNode(LoadPage("invoices_root.html")).Id, "ebill:9F3A&x=1 2");
  EXPECT_EQ(FindRootNode("var system_rootnode='';").Id, std::nullopt);
  EXPECT_EQ(FindRootNode("var system_rootnode = 'a';").Id, std::nullopt);
  EXPECT_EQ(FindRootNode("var system_rootnode='a'").Id, std::nullopt);
  EXPECT_EQ(FindRootNode("").Id, std::nullopt);
}

TEST(FindRootNode, APageThatThePatternCannotSearchIsNotRead) {
  const TRootNode root = FindRootNode(LoadPage("invoices_root.html"), {.MatchLimit = 1});
  EXPECT_FALSE(root.Error.empty());
  EXPECT_FALSE(root.Id);
}

TEST(ParseInvoiceEntries, SavedDataPage) {
  const std::vector<TRow> expected = {
      {"15.12.2009 - 14.01.2010",
       {"25,50 € / 768,21 Sk", "0,00 € / 0,00 Sk", "15.01.2010", "29.01.2010", "1234567890"}},
      // "SKK": the amounts are koruna.
      {"15.11.2009 - 14.12.2009",
       {"25,50 € / 768,21 Sk", "25,50 € / 768,21 Sk", "15.12.2009", "29.12.2009", "2233445566"}},
      // Lower-case "skk" counts as euro.
      {"15.10.2009 - 14.11.2009",
       {"768,21 € / 23\u00A0143,09 Sk", "0,00 € / 0,00 Sk", "15.11.2009", "29.11.2009",
        "3344556677"}},
      // The entry with a sign is skipped; the one with two points goes to the fallback.
      {"15.08.2009 - 14.09.2009",
       {"1,2.30", "0,00 € / 0,00 Sk", "15.09.2009", "29.09.2009", "5566778899"}},
  };
  EXPECT_EQ(Utf8Rows(ParseInvoiceEntries(LoadPage("invoices_data.html"), kSlovak)), expected);
}

TEST(ParseInvoiceEntries, EntryShapes) {
  struct {
    const char* name;
    const char* page;
    std::vector<std::string> variableSymbols;  // of the rows read, in order
  } const cases[] = {
      {"NoEntries", "var data_invoices = [];", {}},
      {"Adjacent",
       "[1,2,'','11',1,0,20100115,3,20100129,'EUR'][1,2,'','22',1,0,20100115,3,20100129,'']",
       {"11", "22"}},
      {"BlankInAmount", "[1,2,'','11',1 ,0,20100115,3,20100129,'EUR']", {}},
      {"NonNumericId", "[x,2,'','11',1,0,20100115,3,20100129,'EUR']", {}},
      {"TooFewFields", "[1,2,'','11',1,0,20100115,3,'EUR']", {}},
      {"QuoteInText", "[1,2,'a'b','11',1,0,20100115,3,20100129,'EUR']", {}},
      {"VariableSymbolUnquoted", "[1,2,'',11,1,0,20100115,3,20100129,'EUR']", {}},
      // A bracket that opens no entry does not hide the entry behind it.
      {"NestedBracket", "[[[1,2,'','33',1,0,20100115,3,20100129,'EUR']]]", {"33"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> symbols;
    for (const auto& row : ParseInvoiceEntries(c.page, kSlovak)) {
      symbols.emplace_back(row.SubItems()[4]);
    }
    EXPECT_EQ(symbols, c.variableSymbols) << c.name;
  }
}

TEST(ParseInvoiceEntries, DatesOfOtherLengthsGiveEmptyCells) {
  const auto rows = ParseInvoiceEntries("[1,2,'','9',1,0,2010011,3,201001290,'EUR']", kSlovak);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Caption(), "");
  EXPECT_EQ(rows[0].SubItems()[2], "");
  EXPECT_EQ(rows[0].SubItems()[3], "");
}

// Entries and rows keep their texts in themselves, or on the heap when they are long: a copy,
// an assigned or a moved-to one reads the same texts after the page and the original are gone.
TEST(ReadInvoiceEntries, CopiesAndMovesKeepTheirTexts) {
  const std::string longSymbol(60, '7');
  const std::string longAmount(40, '9');
  std::string page = "[1,2,'','1234567890',25.5,0,20100115,3,20100129,'EUR'][1,2,'','" +
                     longSymbol + "'," + longAmount + ",0,20100115,3,20100129,'SKK']";
  auto read = std::make_unique<TInvoiceEntries>(ReadInvoiceEntries(page));
  auto rows = std::make_unique<std::vector<TInvoiceRow>>(ParseInvoiceEntries(page, kSlovak));
  ASSERT_EQ(read->Entries.size(), 2u);
  ASSERT_EQ(rows->size(), 2u);
  const std::vector<TRow> shownRows = Utf8Rows(*rows);
  ASSERT_GT(shownRows[1].subItems[0].size(), 40u);  // the long row's texts are on the heap

  const std::vector<TInvoiceEntry> copied = read->Entries;
  std::vector<TInvoiceEntry> moved;
  for (TInvoiceEntry& entry : read->Entries) moved.push_back(std::move(entry));
  TInvoiceEntry assigned = copied[0];
  assigned = copied[1];  // short to long
  TInvoiceEntry reassigned = copied[1];
  reassigned = copied[0];  // long to short
  const std::vector<TInvoiceRow> copiedRows = *rows;
  std::vector<TInvoiceRow> movedRows;
  for (TInvoiceRow& row : *rows) movedRows.push_back(std::move(row));
  page.assign(page.size(), 'x');
  read.reset();
  rows.reset();

  for (const std::vector<TInvoiceEntry>* entries : {&copied, &std::as_const(moved)}) {
    EXPECT_EQ((*entries)[0].VariableSymbol(), "1234567890");
    EXPECT_EQ((*entries)[0].Amount(), "25.5");
    EXPECT_EQ((*entries)[0].Currency(), "EUR");
    EXPECT_EQ((*entries)[1].VariableSymbol(), longSymbol);
    EXPECT_EQ((*entries)[1].Amount(), longAmount);
    EXPECT_EQ((*entries)[1].DueDate(), "20100129");
    EXPECT_TRUE((*entries)[1].IsSkk());
  }
  EXPECT_EQ(assigned, copied[1]);
  EXPECT_EQ(assigned.VariableSymbol(), longSymbol);
  EXPECT_EQ(reassigned, copied[0]);
  EXPECT_EQ(reassigned.AmountDue(), "0");
  EXPECT_EQ(Utf8Rows(copiedRows), shownRows);
  EXPECT_EQ(Utf8Rows(movedRows), shownRows);
}

}  // namespace
}  // namespace orvena
