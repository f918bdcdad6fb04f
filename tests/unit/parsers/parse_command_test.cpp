// orvena-cli parse on saved pages: the real executable, its output read back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "parser_fixtures.h"

namespace orvena {
namespace {

struct TRun {
  int status = -1;
  std::string out;
};

// Runs orvena-cli with C number conventions, so that the amounts do not depend on the machine.
TRun RunCli(const std::string& args) {
  const std::string command =
      "LC_ALL=C '" + std::string(ORVENA_CLI_EXE) + "' " + args + " 2>/dev/null";
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.out.append(buffer, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

std::string Fixture(const char* name) {
  return "'" + test::FixturePath(name) + "'";
}

nlohmann::json ParseJson(const std::string& kind, const char* file) {
  const TRun run = RunCli("parse " + kind + " " + Fixture(file) + " --format json");
  EXPECT_EQ(run.status, 0) << kind;
  return nlohmann::json::parse(run.out, nullptr, false);
}

TEST(ParseCommand, UsageAsJson) {
  const auto single = ParseJson("usage", "usage_single.html");
  EXPECT_TRUE(single["contract"].is_null());
  ASSERT_EQ(single["rows"].size(), 8u);
  EXPECT_EQ(single["rows"][0], nlohmann::json({{"caption", "Stav spotreby pre telefónne číslo"},
                                               {"values", {"0905123456"}},
                                               {"quantity", nullptr}}));
  EXPECT_EQ(
      single["rows"][2],
      nlohmann::json({{"caption", "Volania "}, {"values", {"Zostatok"}}, {"quantity", nullptr}}));
  EXPECT_EQ(single["rows"][3]["quantity"],
            nlohmann::json({{"value", 120}, {"unit", "min"}, {"unlimited", false}}));

  const auto selector = ParseJson("usage", "usage_selector.html");
  EXPECT_EQ(selector["contract"], "222");
}

TEST(ParseCommand, UsageWithoutValueHasNoValues) {
  const auto page = ParseJson("usage", "invoices_root.html");
  ASSERT_EQ(page["rows"].size(), 2u);
  EXPECT_EQ(page["rows"][1], nlohmann::json({{"caption", "Stav spotreby ku"},
                                             {"values", nlohmann::json::array()},
                                             {"quantity", nullptr},
                                             {"date", nullptr}}));
}

TEST(ParseCommand, FastInvoicesAndContractsAsJson) {
  const auto fast = ParseJson("fast", "fast.html");
  ASSERT_EQ(fast["rows"].size(), 4u);
  EXPECT_EQ(fast["rows"][2],
            nlohmann::json(
                {{"caption", "Voľné MB"},
                 {"values", {"1536.25"}},
                 {"quantity", {{"value", 1536.25}, {"unit", nullptr}, {"unlimited", false}}}}));
  EXPECT_EQ(fast["rows"][0]["date"], "2010-01-31T23:59");

  const auto invoices = ParseJson("invoices", "invoices_data.html");
  ASSERT_EQ(invoices["rows"].size(), 4u);
  EXPECT_EQ(invoices["rows"][0],
            nlohmann::json({{"caption", "15.12.2009 - 14.01.2010"},
                            {"values",
                             {"25.50 € / 768.21 Sk", "0.00 € / 0.00 Sk", "15.01.2010", "29.01.2010",
                              "1234567890"}},
                            {"period", {{"from", "2009-12-15"}, {"to", "2010-01-14"}}},
                            {"amount", {{"eur", 25.5}, {"skk", 768.21}}},
                            {"amount_due", {{"eur", 0.0}, {"skk", 0.0}}},
                            {"issued", "2010-01-15"},
                            {"due", "2010-01-29"},
                            {"variable_symbol", "1234567890"},
                            {"currency", "EUR"}}));

  const auto contracts = ParseJson("contracts", "usage_selector.html");
  EXPECT_EQ(contracts, nlohmann::json({{"customer", "cn=CUSTOMER-778899,ou=customers,o=orvena"},
                                       {"pending",
                                        {"cn=CONTRACT-111,ou=contracts,o=orvena",
                                         "cn=CONTRACT-333,ou=contracts,o=orvena"}}}));
  const auto none = ParseJson("contracts", "fast.html");
  EXPECT_EQ(none, nlohmann::json({{"customer", nullptr}, {"pending", nlohmann::json::array()}}));
}

// tsv: the rows, without what the copy text has for the eye only (the row of hyphens, the
// blank ending a heading's caption).
TEST(ParseCommand, TsvIsTheRowsWithoutDecoration) {
  const TRun fast = RunCli("parse fast " + Fixture("fast.html"));
  EXPECT_EQ(fast.status, 0);
  EXPECT_EQ(fast.out,
            "Stav spotreby ku\t31.01.2010 23:59\nPopis\tSpotreba [MB]\nVoľné MB\t1536.25\n"
            "MB nad voľné\t0\n");

  const TRun invoices = RunCli("parse invoices " + Fixture("invoices_data.html") + " --format tsv");
  EXPECT_EQ(invoices.status, 0);
  EXPECT_EQ(invoices.out.substr(0, invoices.out.find('\n')),
            "Fakturačné obdobie\tSuma\tDlžná čiastka\tDátum vystavenia\tDátum splatnosti\t"
            "Variabilný symbol");
  EXPECT_EQ(std::count(invoices.out.begin(), invoices.out.end(), '\n'), 5);
  EXPECT_EQ(invoices.out.find("---"), std::string::npos);

  // A trailing cell of blanks only is a row with an empty caption: it keeps its own line.
  const std::string page = ::testing::TempDir() + "/parse_command_blank_last_cell.html";
  std::ofstream(page, std::ios::binary)
      << "<td>Stav spotreby ku</td><td>1.1.2010</td><tbody><tr><td>A</td><td>1</td></tr>"
         "<tr><td>   </td></tr></tbody></form>";
  const TRun usage = RunCli("parse usage '" + page + "'");
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out, "Stav spotreby pre telefónne číslo\nStav spotreby ku\t1.1.2010\nA\t1\n\n");
}

TEST(ParseCommand, RefusedArguments) {
  const char* cases[] = {
      "parse usage /nonexistent/page.html",
      "parse usage " ORVENA_TEST_DATA "/parsers",  // a folder opens but cannot be read
      "parse usage",
      "parse weather " ORVENA_TEST_DATA "/parsers/fast.html",
      "parse fast " ORVENA_TEST_DATA "/parsers/fast.html --format xml",
      "parse fast " ORVENA_TEST_DATA "/parsers/fast.html --format",
  };
  for (const char* args : cases) EXPECT_EQ(RunCli(args).status, 2) << args;
}

}  // namespace
}  // namespace orvena
