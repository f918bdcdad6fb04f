#include "session/copy_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace orvena {
namespace {

const std::string kInvoiceHeader =
    "Fakturačné obdobie\tSuma\tDlžná čiastka\tDátum vystavenia\tDátum splatnosti\t"
    "Variabilný symbol\r\n" +
    std::string(101, '-') + "\r\n";

TEST(CopyText, InvoicesWithOneRow) {
  const std::vector<TViewRow> rows = {
      {Utf8ToCp1250("15.12.2009 - 14.01.2010"),
       {Utf8ToCp1250("25,50 € / 768,21 Sk"), Utf8ToCp1250("0,00 € / 0,00 Sk"), "15.01.2010",
        "29.01.2010", "1234567890"}}};
  EXPECT_EQ(Cp1250ToUtf8(CopyText(TStatementView::Faktury, rows)),
            kInvoiceHeader +
                "15.12.2009 - 14.01.2010\t25,50 € / 768,21 Sk\t0,00 € / 0,00 Sk\t15.01.2010\t"
                "29.01.2010\t1234567890");
}

TEST(CopyText, EmptyLists) {
  // The invoices keep their caption lines; the other two lists copy nothing.
  EXPECT_EQ(Cp1250ToUtf8(CopyText(TStatementView::Faktury, {})), kInvoiceHeader);
  EXPECT_EQ(CopyText(TStatementView::Vypis, {}), "");
  EXPECT_EQ(CopyText(TStatementView::Rychly, {}), "");
}

TEST(CopyText, UsageRowsKeepHeadingBlanksAndHaveNoTrailingLineEnd) {
  TUsageTable table = {
      {"Stav spotreby ku", "1.1.2010"},
      {"Volania ", "Zostatok"},
      {"Bez hodnoty", std::nullopt},
      {" ", ""},
  };
  EXPECT_EQ(CopyText(TStatementView::Vypis, ToViewRows(table)),
            "Stav spotreby ku\t1.1.2010\r\nVolania \tZostatok\r\nBez hodnoty\r\n \t");
  EXPECT_EQ(CopyText(TStatementView::Rychly, ToViewRows(table), "\n"),
            "Stav spotreby ku\t1.1.2010\nVolania \tZostatok\nBez hodnoty\n \t");
}

TEST(TabCaption, AreTheWindowsTabTexts) {
  EXPECT_EQ(Cp1250ToUtf8(TabCaption(TStatementView::Vypis)), "Minúty, SMS/MMS a Dáta");
  EXPECT_EQ(Cp1250ToUtf8(TabCaption(TStatementView::Rychly)), "Rýchly internet");
  EXPECT_EQ(Cp1250ToUtf8(TabCaption(TStatementView::Faktury)), "Faktúry");
}

}  // namespace
}  // namespace orvena
