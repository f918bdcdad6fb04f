// orvena-cli download against orvena-portal: the three statements and their output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download_support.h"

namespace orvena::test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Reduces the log to its progress values, which show the steps taken and their order without
// repeating the texts. Sign-in gives 5 and 10, usage 35 and 40 with a pair of 45s for each further
// contract, invoices 50 and 60, fast internet 70 and 80, sign-out 90 and 100.
std::vector<int> Progress(const nlohmann::json& out) {
  std::vector<int> values;
  for (const auto& e : Entries(out)) values.push_back(std::get<1>(e));
  return values;
}

TEST(DownloadStatementsTest, DemoAccountEndToEnd) {
  TPortal portal(ScenarioPath("demo"));
  const TDownloadRun run = Download(
      portal.ClientArgs(),
      {"--login", "demo", "--usage", "--invoices", "--fast", "--sn", "ZTE0012345"}, "demo");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  // Two contracts give one pair of 45s. Invoices come before fast internet in the session,
  // whatever order the output uses.
  EXPECT_EQ(Progress(run.Out), (std::vector<int>{5, 10, 35, 40, 45, 45, 50, 60, 70, 80, 90, 100}));
  for (const auto& e : run.Out["log"]) {
    const std::string time = e["time"];
    EXPECT_EQ(time.size(), 19u) << time;  // yyyy-mm-ddThh:mm:ss
    EXPECT_EQ(time[10], 'T');
  }

  const auto& usage = run.Out["usage"];
  ASSERT_TRUE(usage.is_object());
  const TRows rows = Rows(usage["rows"]);
  // Guards the indexing below; rows after the fourth are not compared in this test.
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Stav spotreby pre telefónne číslo", "0905123456"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Stav spotreby ku", "15.12.2026 06:00"}));
  // The blank ending the caption is kept in the JSON form, while the tsv form drops it.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"Volania ", "Zostatok"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"Voľné minúty do všetkých sietí", "87 min"}));
  ASSERT_EQ(usage["contracts"].size(), 2u);
  EXPECT_EQ(usage["contracts"][0]["contract"], "0905123456");
  EXPECT_EQ(usage["contracts"][1]["contract"], "0915987654");
  // The top-level rows repeat the first contract's block, so a reader that knows nothing of
  // contracts still finds a table.
  EXPECT_EQ(Rows(usage["contracts"][0]["rows"]), rows);
  EXPECT_EQ(Rows(usage["contracts"][1]["rows"])[0],
            (std::vector<std::string>{"Stav spotreby pre telefónne číslo", "0915987654"}));

  EXPECT_EQ(Rows(run.Out["fast"]["rows"]), (TRows{{"Stav spotreby ku", "15.12.2026 06:00"},
                                                  {"Popis ", "Spotreba [MB]"},
                                                  {"Voľné MB", "1024.5"},
                                                  {"MB nad voľné", "0"}}));

  const TRows invoices = Rows(run.Out["invoices"]["rows"]);
  ASSERT_EQ(invoices.size(), 3u);
  EXPECT_EQ(invoices[0], (std::vector<std::string>{"16.10.2026 - 15.11.2026", "25.50 € / 768.21 Sk",
                                                   "0.00 € / 0.00 Sk", "16.11.2026", "30.11.2026",
                                                   "2026110815"}));
  EXPECT_EQ(invoices[2][1], "25.50 € / 768.21 Sk");  // an amount in koruna
}

// The figures next to the display strings: numbers and ISO dates, the same under every locale.
TEST(DownloadStatementsTest, DemoFiguresAreNumbersUnderEveryLocale) {
  TPortal portal(ScenarioPath("demo"));
  const std::vector<std::string> args = {"--login", "demo", "--usage",   "--invoices",
                                         "--fast",  "--sn", "ZTE0012345"};
  // Both runs use the same portal and arguments and differ only in the locale, so a difference
  // between the documents comes from the locale or the clock.
  const TDownloadRun slovak = Download(portal.ClientArgs(), args, "demo", {}, true, "sk_SK.UTF-8");
  const TDownloadRun plain = Download(portal.ClientArgs(), args, "demo", {}, true, "C.UTF-8");
  ASSERT_EQ(slovak.Exit, 0) << slovak.Err;
  ASSERT_EQ(plain.Exit, 0) << plain.Err;
  // The locale shows in the display strings only.
  EXPECT_EQ(slovak.Out["invoices"]["rows"][1]["values"][0], "31,90 € / 961,02 Sk");
  // "values" leaves out the row's first column: the amount that Rows() gives as column 1 is
  // values[0] here.
  EXPECT_EQ(plain.Out["invoices"]["rows"][1]["values"][0], "31.90 € / 961.02 Sk");

  const auto& invoices = plain.Out["invoices"]["rows"];
  ASSERT_EQ(invoices.size(), 3u);
  // The pairs are compared as exact doubles, so the figures must be rounded to two decimals. 25.5
  // euro at 30.126 koruna is 768.213, which would not equal the expected 768.21.
  const auto amount = [](const nlohmann::json& figure) {
    EXPECT_TRUE(figure["eur"].is_number() && figure["skk"].is_number()) << figure;
    return std::pair{figure["eur"].get<double>(), figure["skk"].get<double>()};
  };
  EXPECT_EQ(amount(invoices[0]["amount"]), std::pair(25.5, 768.21));
  EXPECT_EQ(amount(invoices[0]["amount_due"]), std::pair(0.0, 0.0));
  EXPECT_EQ(amount(invoices[1]["amount_due"]), std::pair(31.9, 961.02));
  EXPECT_EQ(amount(invoices[2]["amount"]), std::pair(25.5, 768.21));  // given in koruna
  // The displayed period "16.10.2026 - 15.11.2026" is split into two ISO dates.
  EXPECT_EQ(invoices[0]["period"], nlohmann::json({{"from", "2026-10-16"}, {"to", "2026-11-15"}}));
  EXPECT_EQ(invoices[0]["issued"], "2026-11-16");
  EXPECT_EQ(invoices[0]["due"], "2026-11-30");
  // The symbol stays a string; as a number it would lose any leading zeros.
  EXPECT_EQ(invoices[0]["variable_symbol"], "2026110815");
  // The currency tells which of the two amounts the portal gave. Both eur and skk are filled in
  // either way, as the third invoice shows.
  EXPECT_EQ(invoices[0]["currency"], "EUR");
  EXPECT_EQ(invoices[2]["currency"], "SKK");

  const auto quantity = [](const nlohmann::json& row) { return row["quantity"]; };
  // Builds the expected object. A missing value or unit must appear as JSON null, not be left out,
  // and the null test on unit keeps a null pointer from being turned into a string. Passing 87 as
  // a double is fine, since nlohmann::json compares integers and floating-point numbers by value.
  const auto q = [](std::optional<double> value, const char* unit, bool unlimited) {
    return nlohmann::json{{"value", value ? nlohmann::json(*value) : nlohmann::json(nullptr)},
                          {"unit", unit ? nlohmann::json(unit) : nlohmann::json(nullptr)},
                          {"unlimited", unlimited}};
  };
  const auto& usage = plain.Out["usage"]["contracts"][0]["rows"];
  EXPECT_TRUE(quantity(usage[0]).is_null());  // the phone number
  EXPECT_TRUE(quantity(usage[1]).is_null());  // the date
  // A date row carries "date" and a null quantity, so 15.12.2026 is not mistaken for an amount.
  EXPECT_EQ(usage[1]["date"], "2026-12-15T06:00");
  EXPECT_TRUE(quantity(usage[2]).is_null());  // a heading
  EXPECT_EQ(quantity(usage[3]), q(87, "min", false));
  // Unlimited is a flag with a null value, so no number has to stand for it.
  EXPECT_EQ(quantity(usage[4]), q(std::nullopt, nullptr, true));  // "Neobmedzene"
  EXPECT_EQ(quantity(usage[6]), q(143, nullptr, false));
  EXPECT_EQ(quantity(usage[9]), q(3412.5, "MB", false));
  EXPECT_EQ(quantity(usage[10]), q(0, "€", false));
  EXPECT_EQ(quantity(plain.Out["usage"]["contracts"][1]["rows"][3]), q(9870, "MB", false));
  const auto& fast = plain.Out["fast"];
  EXPECT_EQ(fast["sn"], "ZTE0012345");
  EXPECT_EQ(fast["rows"][0]["date"], "2026-12-15T06:00");
  // The unit is null because the cell holds only "1024.5"; the MB stands in the column heading
  // "Spotreba [MB]".
  EXPECT_EQ(quantity(fast["rows"][2]), q(1024.5, nullptr, false));
  EXPECT_EQ(quantity(fast["rows"][3]), q(0, nullptr, false));

  // Apart from the display strings and the times, both documents are the same.
  const auto figures = [](nlohmann::json out) {
    // The document is taken by value, so erasing here leaves the run's own output intact. The
    // times go because the two runs happen one after the other.
    for (auto& entry : out["log"]) entry.erase("time");
    for (auto* rows : {&out["usage"]["rows"], &out["fast"]["rows"], &out["invoices"]["rows"]})
      for (auto& row : *rows) row.erase("values");
    // The contracts hold their own copies of the rows, so the display strings have to be removed
    // here as well as from the top-level usage rows.
    for (auto& contract : out["usage"]["contracts"])
      for (auto& row : contract["rows"]) row.erase("values");
    return out;
  };
  // Everything left must match, including the log texts, the captions and the figures.
  EXPECT_EQ(figures(slovak.Out), figures(plain.Out));
}

// The tsv form: tabs in window order, one block per contract, rows with "\n" line ends and
// nothing for the eye only (no row of hyphens, no blank ending a caption).
TEST(DownloadStatementsTest, DemoAccountAsTsv) {
  TPortal portal(ScenarioPath("demo"));
  const TDownloadRun run =
      Download(portal.ClientArgs(),
               {"--login", "demo", "--usage", "--invoices", "--fast", "--sn", "ZTE0012345"}, "demo",
               {}, false);
  ASSERT_EQ(run.Exit, 0) << run.Err;
  std::vector<std::string> headings;
  std::size_t at = 0;
  // Collects the heading lines. A "# " counts only at the very start or right after a line end, so
  // the same characters inside a cell are passed over. Moving on by one character keeps the search
  // from finding the same place again.
  while ((at = run.Stdout.find("# ", at)) != std::string::npos) {
    if (at == 0 || run.Stdout[at - 1] == '\n')
      headings.push_back(run.Stdout.substr(at, run.Stdout.find('\n', at) - at));
    ++at;
  }
  // Fast internet stands before the invoices here, although the session downloads the invoices
  // first.
  EXPECT_EQ(headings, (std::vector<std::string>{"# Minúty, SMS/MMS a Dáta - 0905123456",
                                                "# Minúty, SMS/MMS a Dáta - 0915987654",
                                                "# Rýchly internet", "# Faktúry"}));
  // The closing empty line is part of the match: it ends the block. "Popis" is directly followed
  // by the tab, without the blank it has in the JSON form.
  EXPECT_NE(run.Stdout.find("# Rýchly internet\nStav spotreby ku\t15.12.2026 06:00\nPopis\t"
                            "Spotreba [MB]\nVoľné MB\t1024.5\nMB nad voľné\t0\n\n"),
            std::string::npos)
      << run.Stdout;
  EXPECT_NE(run.Stdout.find("# Faktúry\nFakturačné obdobie\tSuma\tDlžná čiastka\tDátum vystavenia"
                            "\tDátum splatnosti\tVariabilný symbol\n16.10.2026 - 15.11.2026\t"),
            std::string::npos);
  EXPECT_EQ(run.Stdout.find('\r'), std::string::npos);
  EXPECT_EQ(run.Stdout.find("---"), std::string::npos);
  // A blank before a tab or a line end would be the remains of a padded caption such as "Volania
  // ".
  EXPECT_EQ(run.Stdout.find(" \t"), std::string::npos);
  EXPECT_EQ(run.Stdout.find(" \n"), std::string::npos);
}

TEST(DownloadStatementsTest, ThreeContractsAreWalkedInChooserOrder) {
  TPortal portal(ScenarioPath("contracts3"));
  const TDownloadRun run = Download(portal.ClientArgs(), {"--login", "three", "--usage"}, "three");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  // Three contracts: 35 and 40 for the first, then a pair of 45s for each of the other two.
  EXPECT_EQ(Progress(run.Out), (std::vector<int>{5, 10, 35, 40, 45, 45, 45, 45, 90, 100}));
  const auto& usage = run.Out["usage"];
  std::vector<std::string> contracts;
  for (const auto& c : usage["contracts"]) contracts.push_back(c["contract"]);
  // The expected order is not sorted by number, so sorting the contracts would fail here.
  EXPECT_EQ(contracts, (std::vector<std::string>{"0905000202", "0905000101", "0905000303"}));
  // The list shows the selected contract, the first entry of the chooser.
  EXPECT_EQ(Rows(usage["rows"]), Rows(usage["contracts"][0]["rows"]));
  // Guards against the chooser having no effect, which would list the same table under every
  // number.
  EXPECT_NE(Rows(usage["contracts"][1]["rows"]), Rows(usage["contracts"][0]["rows"]));
  const std::string requests = portal.RequestLog();
  std::size_t posts = 0;
  for (std::size_t at = 0; (at = requests.find("RenderAction=show", at)) != std::string::npos; ++at)
    ++posts;
  // Two posts suffice for three contracts, because the usage page already shows the selected one
  // when it is first loaded.
  EXPECT_EQ(posts, 2u);
}

TEST(DownloadStatementsTest, InvoicesOnly) {
  TPortal portal(ScenarioPath("invoices"));
  const TDownloadRun run =
      Download(portal.ClientArgs(), {"--login", "invoices", "--invoices"}, "invoices");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(Progress(run.Out), (std::vector<int>{5, 10, 50, 60, 90, 100}));
  // A statement that was not asked for is null, and its progress values are missing from the log
  // as well.
  EXPECT_TRUE(run.Out["usage"].is_null());
  EXPECT_TRUE(run.Out["fast"].is_null());
  const TRows rows = Rows(run.Out["invoices"]["rows"]);
  // Skipping an entry is not a failure: the run has already been checked to exit with 0.
  ASSERT_EQ(rows.size(), 4u);  // the malformed entry is skipped
  EXPECT_EQ(rows[0], (std::vector<std::string>{"15.12.2009 - 14.01.2010", "25.50 € / 768.21 Sk",
                                               "0.00 € / 0.00 Sk", "15.01.2010", "29.01.2010",
                                               "2010010001"}));
  EXPECT_EQ(rows[1][0], "29.01.2010 - 28.02.2010");
  EXPECT_EQ(rows[1][2], "1234.50 € / 37190.55 Sk");
  EXPECT_EQ(rows[2][1], "25.50 € / 768.21 Sk");  // SKK: koruna
  // Only upper-case SKK is read as koruna; otherwise this amount would be divided by the rate and
  // come out near one euro. The koruna figure comes from the unrounded amount: 30.126 × 30.126
  // gives 907.58, while the displayed 30.13 would give 907.70.
  EXPECT_EQ(rows[3][1], "30.13 € / 907.58 Sk");  // lower-case skk: euro
}

TEST(DownloadStatementsTest, FastInternetOnlyWithABlankInTheSerialNumber) {
  TPortal portal(ScenarioPath("fast"));
  // The serial number is a single argument with a blank inside and must reach the portal with that
  // blank. The next test sends it without the blank to the same scenario and is refused.
  const TDownloadRun run =
      Download(portal.ClientArgs(), {"--login", "fast", "--fast", "--sn", "ZTE 0012345"}, "fast");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(Progress(run.Out), (std::vector<int>{5, 10, 70, 80, 90, 100}));
  EXPECT_EQ(Rows(run.Out["fast"]["rows"]), (TRows{{"Stav spotreby ku", "15.12.2026 06:00"},
                                                  {"Popis ", "Spotreba [MB]"},
                                                  {"Voľné MB", "1536.25"},
                                                  {"MB nad voľné", "12"}}));
  EXPECT_TRUE(run.Out["usage"].is_null());
  EXPECT_TRUE(run.Out["invoices"].is_null());
}

// A refused serial number costs only its statement. The session carries on to sign-out, and the
// status differs from the 1 of a failed sign-in.
TEST(DownloadStatementsTest, WrongSerialNumberIsAWarningAndTheSessionSignsOut) {
  TPortal portal(ScenarioPath("fast"));
  const TDownloadRun run =
      Download(portal.ClientArgs(), {"--login", "fast", "--fast", "--sn", "ZTE0012345"}, "fast");
  EXPECT_EQ(run.Exit, 3) << run.Err;  // the session ended, without the statement
  const auto log = Entries(run.Out);
  // The six entries are two for sign-in, the start of the download, the warning, and two for
  // sign-out. The warning at index 3 takes the place of the success entry at 80.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[3], TEntry("Nepodarilo sa stiahnuť výpis (Prenesené dáta - Rýchly internet), "
                           "nesprávne výrobné číslo!",
                           80, "warning"));
  EXPECT_TRUE(run.Out["fast"].is_null());
}

}  // namespace
}  // namespace orvena::test
