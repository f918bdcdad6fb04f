// The statement history through orvena-cli: five downloads of the series scenario, then what
// `history` prints of them in each format, and `history forget`; a history that cannot be
// written, and one that is turned off.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/portal_process.h"
#include "tests/support/process.h"

namespace orvena::test {
namespace {

using nlohmann::json;

class HistoryCli : public ::testing::Test {
 protected:
  TProcessResult Cli(const std::vector<std::string>& command) {
    std::vector<std::string> args = portal_.ClientArgs();
    args.insert(args.end(), {"--settings-dir", settings_.Path()});
    args.insert(args.end(), command.begin(), command.end());
    return RunProcess(ORVENA_CLI_EXE, args, {},
                      {{"ORVENA_PASSWORD", "demo"}, {"LC_ALL", "C.UTF-8"}});
  }

  TProcessResult Download(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = extra;
    args.insert(args.end(), {"download", "--login", "demo", "--usage", "--invoices", "--fast",
                             "--sn", "ZTE0012345", "--format", "json"});
    return Cli(args);
  }

  std::string HistoryFile() const { return settings_.Path() + "/history.sqlite3"; }

  TPortal portal_{ScenarioPath("series")};
  TTempDir settings_;
};

std::vector<std::string> Lines(const std::string& text, char end = '\n') {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line, end);) lines.push_back(line);
  return lines;
}

const json* FindRow(const json& rows, const std::string& contract, const std::string& caption) {
  for (const auto& row : rows)
    if (row["contract"] == contract && row["caption"] == caption) return &row;
  return nullptr;
}

TEST_F(HistoryCli, FiveDownloadsOfTheSeriesListFivePointsPerRow) {
  const TProcessResult empty = Cli({"history", "usage", "--format", "json"});
  EXPECT_EQ(empty.ExitCode, 0) << empty.Err;
  EXPECT_EQ(json::parse(empty.Out), json::parse(R"({"rows": []})"));

  for (int day = 0; day < 5; ++day) {
    // Download times are kept to the second and five downloads can fit in one: the last waits
    // for the next second so that "last seen" shows it was moved on.
    if (day == 4)
      std::this_thread::sleep_until(
          std::chrono::ceil<std::chrono::seconds>(std::chrono::system_clock::now()));
    const TProcessResult run = Download();
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err.find("História"), std::string::npos) << run.Err;
  }

  const TProcessResult usage = Cli({"history", "usage", "--format", "json"});
  ASSERT_EQ(usage.ExitCode, 0) << usage.Err;
  const json rows = json::parse(usage.Out)["rows"];
  ASSERT_EQ(rows.size(), 8u);  // six rows of the first contract, two of the second
  for (const auto& row : rows) {
    EXPECT_EQ(row["account"], "demo");
    EXPECT_EQ(row["points"].size(), 5u) << row["caption"];
  }
  const json* data = FindRow(rows, "0905123456", "Voľné dáta v SR");
  ASSERT_TRUE(data);
  for (int day = 0; day < 5; ++day) {
    const json& point = (*data)["points"][static_cast<std::size_t>(day)];
    EXPECT_EQ(point["date"], "2026-12-" + std::to_string(16 + day) + "T06:00");
    EXPECT_DOUBLE_EQ(point["quantity"].get<double>(), 8192.0 - 380.5 * day);
    EXPECT_EQ(point["unit"], "MB");
    EXPECT_TRUE(point["downloaded"].get<std::string>().ends_with("Z"));
  }
  EXPECT_EQ((*data)["points"][1]["value"], "7 811,5 MB");
  EXPECT_EQ((*data)["forecast"], json::parse(R"({"kind": "runs-out", "date": "2027-01-06",
                                              "text": "Pri tomto tempe sa minie 06.01.2027"})"));
  const json* unlimited = FindRow(rows, "0905123456", "Voľné minúty v sieti Orvena");
  ASSERT_TRUE(unlimited);
  EXPECT_TRUE((*unlimited)["points"][0]["unlimited"].get<bool>());
  EXPECT_TRUE((*unlimited)["points"][0]["quantity"].is_null());
  EXPECT_EQ((*unlimited)["forecast"]["kind"], "unlimited");
  EXPECT_EQ(FindRow(rows, "0905123456", "Voľné SMS")->at("forecast")["kind"], "flat");

  // tsv: a header and a line per point; csv quotes what holds a comma, and narrows.
  const TProcessResult tsv = Cli({"history", "usage"});
  const auto tsvLines = Lines(tsv.Out);
  ASSERT_EQ(tsvLines.size(), 1u + 8 * 5);
  EXPECT_EQ(tsvLines[0],
            "account\tcontract\tcaption\tdate\tdownloaded\tvalue\tquantity\tunit\tunlimited");
  const TProcessResult csv = Cli({"history", "usage", "--format", "csv", "--contract", "0905123456",
                                  "--since", "19.12.2026", "--account", "DEMO"});
  ASSERT_EQ(csv.ExitCode, 0) << csv.Err;
  const auto csvLines = Lines(csv.Out);
  ASSERT_EQ(csvLines.size(), 1u + 6 * 2);
  for (const auto& line : csvLines) EXPECT_TRUE(line.ends_with("\r")) << line;
  EXPECT_NE(csv.Out.find(",\"7 050,5 MB\",7050.5,MB,0\r\n"), std::string::npos) << csv.Out;

  const TProcessResult fast = Cli({"history", "fast", "--format", "json"});
  const json fastRows = json::parse(fast.Out)["rows"];
  ASSERT_EQ(fastRows.size(), 2u);
  EXPECT_EQ(fastRows[0]["serial"], "ZTE0012345");
  EXPECT_EQ(fastRows[0]["caption"], "Voľné MB");
  EXPECT_EQ(fastRows[0]["points"].size(), 5u);
  EXPECT_DOUBLE_EQ(fastRows[0]["points"][4]["quantity"].get<double>(), 2048 - 4 * 64.25);

  // Invoices: each once, however often downloaded; the due one marked.
  const TProcessResult invoices = Cli({"history", "invoices", "--format", "json"});
  const json list = json::parse(invoices.Out)["invoices"];
  ASSERT_EQ(list.size(), 7u);
  const json& firstDownload = (*data)["points"][0]["downloaded"];
  const json& lastDownload = (*data)["points"][4]["downloaded"];
  EXPECT_NE(firstDownload, lastDownload);
  int unpaid = 0;
  for (const auto& invoice : list) {
    EXPECT_EQ(invoice["first_seen"], firstDownload);
    EXPECT_EQ(invoice["last_seen"], lastDownload);
    if (!invoice["unpaid"].get<bool>()) continue;
    ++unpaid;
    EXPECT_EQ(invoice["variable_symbol"], "2026120815");
    EXPECT_EQ(invoice["period_first"], "2026-11-16");
    EXPECT_EQ(invoice["period_last"], "2026-12-15");
    EXPECT_DOUBLE_EQ(invoice["euro_due"].get<double>(), 27.4);
  }
  EXPECT_EQ(unpaid, 1);
  EXPECT_EQ(Lines(Cli({"history", "invoices", "--since", "2026-11-01"}).Out).size(), 1u + 2);

  const TProcessResult forget = Cli({"history", "forget", "DEMO"});
  EXPECT_EQ(forget.ExitCode, 0) << forget.Err;
  EXPECT_EQ(forget.Out, "Zabudnuté stiahnutia konta \"DEMO\": 5\n");
  EXPECT_EQ(json::parse(Cli({"history", "usage", "--format", "json"}).Out)["rows"].size(), 0u);
  EXPECT_EQ(json::parse(Cli({"history", "invoices", "--format", "json"}).Out)["invoices"].size(),
            0u);
}

TEST_F(HistoryCli, ArgumentsAreChecked) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
      {{"history"}, "chýba príkaz (pomoc: orvena-cli history --help)"},
      {{"history", "everything"},
       "neznámy príkaz \"everything\" (pomoc: orvena-cli history --help)"},
      {{"history", "usage", "--since", "2026-13-01"},
       "--since: čaká sa dátum 2026-12-01 alebo 01.12.2026, nie \"2026-13-01\" (pomoc: "
       "orvena-cli history usage --help)"},
      {{"history", "usage", "--format", "xml"},
       "--format: čaká sa tsv, json alebo csv, nie \"xml\" (pomoc: orvena-cli history usage "
       "--help)"},
      {{"history", "invoices", "--contract", "0905123456"},
       "neznáma voľba --contract (pomoc: orvena-cli history invoices --help)"},
      {{"history", "usage", "--account"},
       "--account potrebuje hodnotu (pomoc: orvena-cli history usage --help)"},
      {{"history", "forget"}, "chýba LOGIN (pomoc: orvena-cli history forget --help)"},
  };
  for (const auto& [args, message] : wrong) {
    const TProcessResult r = Cli(args);
    EXPECT_EQ(r.ExitCode, 2) << args.back();
    EXPECT_EQ(r.Err, "orvena-cli: " + message + "\n");
  }
}

// The download is shown all the same; one warning entry says why nothing was kept.
TEST_F(HistoryCli, AHistoryThatCannotBeWrittenIsOneWarning) {
  std::filesystem::create_directory(HistoryFile());  // a folder where the file should be
  const TProcessResult run = Download();
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const json out = json::parse(run.Out);
  EXPECT_FALSE(out["usage"].is_null());
  EXPECT_FALSE(out["invoices"].is_null());
  const json& last = out["log"].back();
  EXPECT_EQ(last["kind"], "warning");
  EXPECT_EQ(last["progress"], -1);
  EXPECT_TRUE(last["text"].get<std::string>().starts_with("História výpisov sa nedala uložiť: "))
      << last["text"];
  EXPECT_EQ(out["log"][out["log"].size() - 2]["text"], "Úspešne odhlasený");

  const TProcessResult unreadable = Cli({"history", "usage"});
  EXPECT_EQ(unreadable.ExitCode, 1);
  EXPECT_NE(unreadable.Err.find(": história sa nedá prečítať: "), std::string::npos)
      << unreadable.Err;
}

TEST_F(HistoryCli, OffKeepsNothing) {
  const TProcessResult run = Download({"--history", "off"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(json::parse(run.Out)["log"].back()["text"], "Úspešne odhlasený");
  EXPECT_FALSE(std::filesystem::exists(HistoryFile()));
}

}  // namespace
}  // namespace orvena::test
