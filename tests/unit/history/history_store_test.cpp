#include "history/history_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "history/history_recorder.h"
#include "history/history_schema.h"
#include "tests/support/process.h"
#include "tests/unit/history/history_fixtures.h"

namespace orvena {
namespace {

using test::SampleDownload;
using test::TTempDir;

std::unique_ptr<THistoryStore> OpenStore(const std::string& path) {
  THistoryStatus status;
  auto store = THistoryStore::Open(path, true, status);
  EXPECT_TRUE(status.Ok()) << Cp1250ToUtf8(status.Reason);
  return store;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int UserVersion(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
  const int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return version;
}

TEST(HistoryStore, DownloadWrittenAndReadBack) {
  TTempDir dir;
  const std::string path = dir.Path() + "/history.sqlite3";
  auto store = OpenStore(path);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->Record(SampleDownload(), "2026-12-16T08:20:32Z").Ok());

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Usage: only rows with a quantity, per contract, with the statement's own date.
  const auto rows = store->Rows(TStatementKind::Usage, {});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].Login, "demo");
  EXPECT_EQ(rows[0].Contract, "0905123456");
  EXPECT_EQ(rows[0].Caption, "Voľné minúty do všetkých sietí"_w);
  ASSERT_EQ(rows[0].Points.size(), 1u);
  const THistoryPoint& minutes = rows[0].Points[0];
  EXPECT_EQ(minutes.Value, "87 min");
  EXPECT_EQ(minutes.Quantity, 87);
  EXPECT_EQ(minutes.Unit, "min");
  EXPECT_EQ(minutes.Downloaded, "2026-12-16T08:20:32Z");
  EXPECT_EQ(minutes.StatedAt, "2026-12-16T06:00");
  EXPECT_EQ(minutes.Time(), "2026-12-16T06:00");
  EXPECT_TRUE(rows[1].Points[0].Unlimited);
  EXPECT_FALSE(rows[1].Points[0].Quantity);
  EXPECT_EQ(rows[2].Points[0].Quantity, 4000.5);
  EXPECT_EQ(rows[3].Caption, "Dáta nad rámec balíka"_w);
  EXPECT_EQ(rows[3].Points[0].Unit, "€"_w);
  EXPECT_EQ(rows[4].Contract, "0915987654");
  EXPECT_EQ(rows[4].Points[0].Quantity, 9870);

  const auto fast = store->Rows(TStatementKind::Fast, {});
  ASSERT_EQ(fast.size(), 2u);
  EXPECT_EQ(fast[0].Contract, "ZTE0012345");
  EXPECT_EQ(fast[0].Caption, "Voľné MB"_w);
  EXPECT_EQ(fast[0].Points[0].Quantity, 1024.5);

  const auto invoices = store->Invoices({});
  ASSERT_EQ(invoices.size(), 2u);
  EXPECT_EQ(invoices[0].VariableSymbol, "2008120815");  // by issue date
  EXPECT_DOUBLE_EQ(*invoices[0].Euro, 25.5);            // 768.21 Sk
  EXPECT_FALSE(invoices[0].Unpaid());
  EXPECT_EQ(invoices[1].PeriodFirst, "2026-09-16");
  EXPECT_EQ(invoices[1].PeriodLast, "2026-10-15");
  EXPECT_TRUE(invoices[1].Unpaid());
  EXPECT_EQ(invoices[1].FirstSeen, "2026-12-16T08:20:32Z");

  // What the window asks for.
  EXPECT_TRUE(store->HasData("DEMO"));
  EXPECT_FALSE(store->HasData("other"));
  EXPECT_EQ(store->Contracts("demo"), (std::vector<std::string>{"0905123456", "0915987654"}));
  EXPECT_EQ(store->Captions("demo", "0905123456").size(), 4u);
  EXPECT_EQ(store->NewestInvoicePeriodLast("demo"), "2026-10-15");
  EXPECT_EQ(store->Series("demo", "0905123456", "Voľné dáta v SR"_w).Points.size(), 1u);
  EXPECT_TRUE(store->LastStatus().Ok());
}

TEST(HistoryStore, SeriesAndFiltersOverSeveralDownloads) {
  TTempDir dir;
  auto store = OpenStore(dir.Path() + "/history.sqlite3");
  ASSERT_TRUE(store);
  for (int day = 16; day <= 20; ++day)
    ASSERT_TRUE(
        store->Record(SampleDownload("demo", day), "2026-12-" + std::to_string(day) + "T08:00:00Z")
            .Ok());
  ASSERT_TRUE(store->Record(SampleDownload("other"), "2026-12-21T08:00:00Z").Ok());

  const THistoryRow data = store->Series("demo", "0905123456", "Voľné dáta v SR"_w);
  ASSERT_EQ(data.Points.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(data.Points[i].Quantity, 4000.5 - 100.0 * static_cast<double>(i));
    EXPECT_EQ(data.Points[i].StatedAt, "2026-12-" + std::to_string(16 + i) + "T06:00");
  }

  THistoryFilter filter;
  filter.Login = "demo";
  EXPECT_EQ(store->Rows(TStatementKind::Usage, filter).size(), 5u);
  filter.Contract = "0915987654";
  filter.Since = "2026-12-18";
  const auto rows = store->Rows(TStatementKind::Usage, filter);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Points.size(), 3u);
  EXPECT_EQ(store->Rows(TStatementKind::Usage, {}).size(), 10u);  // two accounts
}

TEST(HistoryStore, InvoiceUpdatedByALaterDownloadNeverDuplicated) {
  TTempDir dir;
  auto store = OpenStore(dir.Path() + "/history.sqlite3");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->Record(SampleDownload("demo", 16, "31.9"), "2026-12-16T08:00:00Z").Ok());
  ASSERT_TRUE(store->Record(SampleDownload("demo", 17, "0"), "2026-12-17T08:00:00Z").Ok());
  // The same variable symbol under another account is another invoice.
  ASSERT_TRUE(store->Record(SampleDownload("other", 17), "2026-12-17T09:00:00Z").Ok());

  THistoryFilter filter;
  filter.Login = "demo";
  const auto invoices = store->Invoices(filter);
  ASSERT_EQ(invoices.size(), 2u);
  const THistoryInvoice& october = invoices[1];
  EXPECT_EQ(october.VariableSymbol, "2026100815");
  EXPECT_EQ(october.AmountDue, "0");
  EXPECT_FALSE(october.Unpaid());
  EXPECT_EQ(october.FirstSeen, "2026-12-16T08:00:00Z");
  EXPECT_EQ(october.LastSeen, "2026-12-17T08:00:00Z");
  EXPECT_EQ(store->Invoices({}).size(), 4u);
  filter.Since = "2026-01-01";
  EXPECT_EQ(store->Invoices(filter).size(), 1u);
}

// A file as the first version of the program left it is brought up to date with its data.
TEST(HistoryStore, MigratesAFileOfTheFirstVersion) {
  TTempDir dir;
  const std::string path = dir.Path() + "/history.sqlite3";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, HistorySchemaVersion1(), nullptr, nullptr, nullptr), SQLITE_OK);
    const char* rows = R"sql(
      PRAGMA user_version = 1;
      INSERT INTO download VALUES (1, 'demo', '2026-11-20T07:00:00Z');
      INSERT INTO usage_row VALUES
        (1, '0905123456', 0, 'Stav spotreby pre telefónne číslo', '0905123456', NULL, '', 0),
        (1, '0905123456', 1, 'Stav spotreby ku', '20.11.2026 06:00', NULL, '', 0),
        (1, '0905123456', 2, 'Voľné dáta v SR', '5 000 MB', 5000, 'MB', 0),
        (1, '0905123456', 3, 'Voľné minúty v sieti Orvena', 'Neobmedzene', NULL, '', 1);
      INSERT INTO fast_row VALUES
        (1, 'ZTE0012345', 0, 'Stav spotreby ku', '19.11.2026 06:00', NULL, ''),
        (1, 'ZTE0012345', 2, 'Voľné MB', '2048', 2048, '');
      INSERT INTO invoice VALUES
        ('demo', '2008120815', '768.21', '30.13', '20081216', '20081230', 'SKK');
    )sql";
    ASSERT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_EQ(UserVersion(path), 1);

  auto store = OpenStore(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(UserVersion(path), kHistorySchemaVersion);
  const auto usage = store->Rows(TStatementKind::Usage, {});
  ASSERT_EQ(usage.size(), 2u);
  EXPECT_EQ(usage[0].Caption, "Voľné dáta v SR"_w);
  EXPECT_EQ(usage[0].Points[0].Quantity, 5000);
  EXPECT_EQ(usage[0].Points[0].StatedAt, "2026-11-20T06:00");
  EXPECT_TRUE(usage[1].Points[0].Unlimited);
  const auto fast = store->Rows(TStatementKind::Fast, {});
  ASSERT_EQ(fast.size(), 1u);
  EXPECT_EQ(fast[0].Points[0].StatedAt, "2026-11-19T06:00");
  const auto invoices = store->Invoices({});
  ASSERT_EQ(invoices.size(), 1u);
  EXPECT_DOUBLE_EQ(*invoices[0].Euro, 25.5);
  EXPECT_DOUBLE_EQ(*invoices[0].EuroDue, 1.0);
  EXPECT_EQ(invoices[0].PeriodLast, "2008-12-15");
  EXPECT_EQ(invoices[0].FirstSeen, "");

  // The migrated file takes new downloads, and its old ones stay in the series.
  ASSERT_TRUE(store->Record(SampleDownload(), "2026-12-16T08:00:00Z").Ok());
  EXPECT_EQ(store->Series("demo", "0905123456", "Voľné dáta v SR"_w).Points.size(), 2u);
}

TEST(HistoryStore, FileOfANewerVersionIsLeftAlone) {
  TTempDir dir;
  const std::string path = dir.Path() + "/history.sqlite3";
  {
    auto store = OpenStore(path);
    ASSERT_TRUE(store);
  }
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  THistoryStatus status;
  EXPECT_FALSE(THistoryStore::Open(path, true, status));
  EXPECT_FALSE(status.Ok());
  EXPECT_FALSE(status.Corrupt());
  EXPECT_EQ(status.Reason, "súbor je z novšej verzie programu"_w);
  EXPECT_EQ(UserVersion(path), 99);
}

TEST(HistoryStore, ForgetRemovesAnAccountAndWipesItsBytes) {
  TTempDir dir;
  const std::string path = dir.Path() + "/history.sqlite3";
  auto store = OpenStore(path);
  ASSERT_TRUE(store);
  TDownloadedStatements secret = SampleDownload("forgotten");
  secret.Usage[1].Contract = "0944556677";
  secret.Usage[1].Table[0].Value = "0944556677";
  ASSERT_TRUE(store->Record(secret, "2026-12-16T08:00:00Z").Ok());
  ASSERT_TRUE(store->Record(secret, "2026-12-17T08:00:00Z").Ok());
  ASSERT_TRUE(store->Record(SampleDownload("kept"), "2026-12-17T09:00:00Z").Ok());

  int removed = 0;
  ASSERT_TRUE(store->Forget("FORGOTTEN", removed).Ok());
  EXPECT_EQ(removed, 2);
  EXPECT_FALSE(store->HasData("forgotten"));
  THistoryFilter filter;
  filter.Login = "forgotten";
  EXPECT_TRUE(store->Invoices(filter).empty());
  EXPECT_TRUE(store->HasData("kept"));
  EXPECT_EQ(store->Invoices({}).size(), 2u);
  store.reset();
  for (const char* file : {"", "-wal"}) {
    const std::string bytes = FileBytes(path + file);
    EXPECT_EQ(bytes.find("forgotten"), std::string::npos) << file;
    EXPECT_EQ(bytes.find("0944556677"), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace orvena
