#include "history/history_schema.h"

#include <string>

#include "common/invoice_format.h"
#include "history/sqlite_query.h"
#include "history/statement_values.h"

namespace orvena {
namespace {

using sqlite::TQuery;

// Version 1: one table of usage rows and one of data-device rows per download, and the
// invoices as the portal wrote them.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE download (
  id INTEGER PRIMARY KEY,
  login TEXT NOT NULL,
  time TEXT NOT NULL
);
CREATE INDEX download_by_login ON download(login, time);
CREATE TABLE usage_row (
  download_id INTEGER NOT NULL REFERENCES download(id) ON DELETE CASCADE,
  contract TEXT NOT NULL,
  position INTEGER NOT NULL,
  caption TEXT NOT NULL,
  value TEXT,
  quantity REAL,
  unit TEXT NOT NULL DEFAULT '',
  unlimited INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (download_id, contract, position)
) WITHOUT ROWID;
CREATE TABLE fast_row (
  download_id INTEGER NOT NULL REFERENCES download(id) ON DELETE CASCADE,
  serial TEXT NOT NULL,
  position INTEGER NOT NULL,
  caption TEXT NOT NULL,
  value TEXT,
  quantity REAL,
  unit TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (download_id, position)
) WITHOUT ROWID;
CREATE TABLE invoice (
  login TEXT NOT NULL,
  variable_symbol TEXT NOT NULL,
  amount TEXT NOT NULL,
  amount_due TEXT NOT NULL,
  issued TEXT NOT NULL,
  due_date TEXT NOT NULL,
  currency TEXT NOT NULL,
  PRIMARY KEY (login, variable_symbol)
);
)sql";

// Version 2: a chart reads one caption of one contract over time, and plots it at the
// statement's own date ("Stav spotreby ku"), so statements get a table of their own with that
// date and both kinds of rows one table, indexed by caption with the figures a chart reads.
// Invoices keep their euro figures and billing period, for the bar chart and the forecast, and when
// they were seen.
constexpr const char* kVersion2 = R"sql(
CREATE TABLE statement (
  id INTEGER PRIMARY KEY,
  download_id INTEGER NOT NULL REFERENCES download(id) ON DELETE CASCADE,
  kind INTEGER NOT NULL,
  contract TEXT NOT NULL,
  stated_at TEXT
);
CREATE INDEX statement_by_download ON statement(download_id);
CREATE TABLE statement_row (
  statement_id INTEGER NOT NULL REFERENCES statement(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  caption TEXT NOT NULL,
  value TEXT,
  quantity REAL,
  unit TEXT NOT NULL DEFAULT '',
  unlimited INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (statement_id, position)
) WITHOUT ROWID;
CREATE INDEX statement_row_by_caption
  ON statement_row(caption, statement_id, value, quantity, unit, unlimited);
INSERT INTO statement (download_id, kind, contract)
  SELECT DISTINCT download_id, 0, contract FROM usage_row ORDER BY download_id, contract;
INSERT INTO statement (download_id, kind, contract)
  SELECT DISTINCT download_id, 1, serial FROM fast_row ORDER BY download_id;
INSERT INTO statement_row
  SELECT s.id, u.position, u.caption, u.value, u.quantity, u.unit, u.unlimited
  FROM usage_row u JOIN statement s
    ON s.download_id = u.download_id AND s.kind = 0 AND s.contract = u.contract;
INSERT INTO statement_row
  SELECT s.id, f.position, f.caption, f.value, f.quantity, f.unit, 0
  FROM fast_row f JOIN statement s
    ON s.download_id = f.download_id AND s.kind = 1 AND s.contract = f.serial;
DROP TABLE usage_row;
DROP TABLE fast_row;
ALTER TABLE invoice ADD COLUMN euro REAL;
ALTER TABLE invoice ADD COLUMN euro_due REAL;
ALTER TABLE invoice ADD COLUMN period_first TEXT;
ALTER TABLE invoice ADD COLUMN period_last TEXT;
ALTER TABLE invoice ADD COLUMN first_seen TEXT;
ALTER TABLE invoice ADD COLUMN last_seen TEXT;
)sql";

// The figures version 2 derives from what version 1 kept.
int FillVersion2(sqlite3* db) {
  TQuery dates(db,
               "SELECT s.id, r.value FROM statement s JOIN statement_row r ON r.statement_id = "
               "s.id WHERE r.caption = ?1 AND r.value IS NOT NULL");
  dates.BindText(1, kStatedAtCaptionUtf8);
  TQuery setDate(db, "UPDATE statement SET stated_at = ?2 WHERE id = ?1");
  while (dates.Step() == SQLITE_ROW) {
    const std::string iso = StatedAtIso(dates.Text(1));
    if (iso.empty()) continue;
    setDate.BindInt(1, dates.Int(0)).BindText(2, iso);
    if (!setDate.Run()) return setDate.Code();
  }
  if (dates.Code() != SQLITE_OK) return dates.Code();

  TQuery invoices(db, "SELECT rowid, amount, amount_due, issued, currency FROM invoice");
  TQuery setInvoice(db,
                    "UPDATE invoice SET euro = ?2, euro_due = ?3, period_first = ?4, "
                    "period_last = ?5 WHERE rowid = ?1");
  while (invoices.Step() == SQLITE_ROW) {
    const TInvoiceFigures figures =
        InvoiceFiguresOf(invoices.Text(1), invoices.Text(2), invoices.Text(3), invoices.Text(4));
    setInvoice.BindInt(1, invoices.Int(0))
        .BindReal(2, figures.Euro)
        .BindReal(3, figures.EuroDue)
        .BindOptText(4, figures.PeriodFirst)
        .BindOptText(5, figures.PeriodLast);
    if (!setInvoice.Run()) return setInvoice.Code();
  }
  return invoices.Code();
}

int SetVersion(sqlite3* db, int version) {
  // A pragma takes no parameters; the number is the program's own.
  return sqlite::Exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str());
}

int Migrate(sqlite3* db, int to) {
  sqlite::TTransaction transaction(db);
  if (transaction.Code() != SQLITE_OK) return transaction.Code();
  // Another process may have migrated the file while this one waited for the lock.
  int rc = SQLITE_OK;
  const int version = HistorySchemaOf(db, rc);
  if (version < 0) return rc;
  if (version >= to) return transaction.Commit();
  if (to == 1) {
    rc = sqlite::Exec(db, kVersion1);
  } else if (to == 2) {
    rc = sqlite::Exec(db, kVersion2);
    if (rc == SQLITE_OK) rc = FillVersion2(db);
  }
  if (rc == SQLITE_OK) rc = SetVersion(db, to);
  if (rc == SQLITE_OK) rc = transaction.Commit();
  return rc;
}

}  // namespace

const char* HistorySchemaVersion1() {
  return kVersion1;
}

int HistorySchemaOf(sqlite3* db, int& code) {
  TQuery query(db, "PRAGMA user_version");
  const int rc = query.Step();
  code = query.Code();
  return rc == SQLITE_ROW ? static_cast<int>(query.Int(0)) : -1;
}

TMigration MigrateHistory(sqlite3* db, int& code) {
  int version = HistorySchemaOf(db, code);
  if (version < 0) return TMigration::Failed;
  if (version > kHistorySchemaVersion) return TMigration::NewerFile;
  while (version < kHistorySchemaVersion) {
    code = Migrate(db, version + 1);
    if (code != SQLITE_OK) return TMigration::Failed;
    ++version;
  }
  return TMigration::Done;
}

}  // namespace orvena
