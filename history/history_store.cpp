#include "history/history_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <tuple>

#include "common/quantity.h"
#include "common/text.h"
#include "history/history_schema.h"
#include "history/sqlite_query.h"
#include "history/statement_values.h"

namespace orvena {
namespace {

using sqlite::TQuery;

constexpr int kBusyTimeoutMs = 2000;

std::string U(std::string_view cp1250) {
  return Cp1250ToUtf8(cp1250);
}
std::string A(std::string_view utf8) {
  return Utf8ToCp1250(utf8);
}
std::optional<std::string> OptA(const std::optional<std::string>& utf8) {
  if (!utf8) return std::nullopt;
  return A(*utf8);
}

// "2026-12-01" -> "20261201", the form of the invoices' issue dates.
std::string CompactDate(std::string_view iso) {
  std::string out;
  for (const char c : iso)
    if (c != '-') out += c;
  return out;
}

// True for a database file, an empty file and no file at all.
bool LooksLikeDatabase(const std::string& path) {
  static constexpr char kHeader[] = "SQLite format 3";  // with its NUL: 16 bytes
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  char header[sizeof kHeader] = {};
  in.read(header, sizeof header);
  if (in.gcount() == 0) return true;
  return in.gcount() == sizeof header && std::equal(header, header + sizeof header, kHeader);
}

THistoryPoint PointOf(const TQuery& query, int first) {
  THistoryPoint point;
  point.Download = query.Int(first);
  point.Downloaded = query.Text(first + 1);
  point.StatedAt = query.OptText(first + 2).value_or(std::string());
  point.Value = OptA(query.OptText(first + 3));
  point.Quantity = query.OptDouble(first + 4);
  point.Unit = A(query.Text(first + 5));
  point.Unlimited = query.Int(first + 6) != 0;
  return point;
}

}  // namespace

std::string HistoryReason(int code, std::string_view path) {
  switch (code & 0xFF) {
    case SQLITE_OK:
      return {};
    case SQLITE_CANTOPEN:
      return std::string("súbor "_w) + A(path) + std::string(" sa nedá otvoriť"_w);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return std::string("súbor práve používa iný program"_w);
    case SQLITE_FULL:
      return std::string("disk je plný"_w);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return std::string("do súboru sa nedá zapisovať"_w);
    case SQLITE_IOERR:
      return std::string("chyba pri čítaní alebo zápise na disk"_w);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return std::string("súbor je poškodený"_w);
    default:
      return std::string("chyba databázy ("_w) + sqlite3_errstr(code) + ")";
  }
}

THistoryStore::~THistoryStore() {
  sqlite3_close_v2(db_);
}

THistoryStatus THistoryStore::Status(int code) {
  status_ = {code & 0xFF, HistoryReason(code)};
  return status_;
}

std::unique_ptr<THistoryStore> THistoryStore::Open(const std::string& path, bool create,
                                                   THistoryStatus& status) {
  status = {};
  // A file that does not begin as an SQLite database is not handed to SQLite at all, which
  // would otherwise tidy away a log file beside it: it stays exactly as it is.
  if (!LooksLikeDatabase(path)) {
    status = {SQLITE_NOTADB, HistoryReason(SQLITE_NOTADB)};
    return nullptr;
  }
  if (create) {
    // Made here so that it is private from its first byte; SQLite gives the -wal and -shm
    // files the same mode.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
  std::unique_ptr<THistoryStore> store(db ? new THistoryStore(db) : nullptr);
  const auto fail = [&](int code) {
    status = {code & 0xFF, HistoryReason(code, path)};
    return nullptr;
  };
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if ((rc = sqlite::Exec(db, "PRAGMA foreign_keys = ON")) != SQLITE_OK) return fail(rc);
  {
    TQuery wal(db, "PRAGMA journal_mode = WAL");
    if (wal.Step() != SQLITE_ROW) return fail(wal.Code());
  }
  // With WAL a commit survives the program's crash without waiting for the disk; only a
  // power loss may take the newest downloads.
  if ((rc = sqlite::Exec(db, "PRAGMA synchronous = NORMAL")) != SQLITE_OK) return fail(rc);
  switch (MigrateHistory(db, rc)) {
    case TMigration::Done:
      break;
    case TMigration::NewerFile:
      status = {SQLITE_ERROR, std::string("súbor je z novšej verzie programu"_w)};
      return nullptr;
    case TMigration::Failed:
      return fail(rc);
  }
  return store;
}

THistoryStatus THistoryStore::Record(const TDownloadedStatements& statements,
                                     std::string_view utcTime) {
  sqlite::TTransaction transaction(db_);
  if (transaction.Code() != SQLITE_OK) return Status(transaction.Code());

  TQuery download(db_, "INSERT INTO download (login, time) VALUES (?1, ?2)");
  download.BindText(1, U(statements.Login)).BindText(2, utcTime);
  if (!download.Run()) return Status(download.Code());
  const std::int64_t downloadId = sqlite3_last_insert_rowid(db_);

  TQuery statement(db_,
                   "INSERT INTO statement (download_id, kind, contract, stated_at) "
                   "VALUES (?1, ?2, ?3, ?4)");
  TQuery row(db_,
             "INSERT INTO statement_row (statement_id, position, caption, value, quantity, "
             "unit, unlimited) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  const auto writeTable = [&](TStatementKind kind, std::string_view contract,
                              const TUsageTable& table) {
    std::string statedAt;
    for (const TUsageRow& r : table)
      if (r.Caption == kStatedAtCaption && r.Value) statedAt = StatedAtIso(*r.Value);
    statement.BindInt(1, downloadId)
        .BindInt(2, static_cast<int>(kind))
        .BindText(3, U(contract))
        .BindOptText(4,
                     statedAt.empty() ? std::nullopt : std::optional<std::string_view>(statedAt));
    if (!statement.Run()) return statement.Code();
    const std::int64_t statementId = sqlite3_last_insert_rowid(db_);
    for (std::size_t i = 0; i < table.size(); ++i) {
      const TUsageRow& r = table[i];
      const auto quantity = r.Value ? ReadQuantity(*r.Value) : std::nullopt;
      const std::string value = r.Value ? U(*r.Value) : std::string();
      row.BindInt(1, statementId)
          .BindInt(2, static_cast<std::int64_t>(i))
          .BindText(3, U(r.Caption))
          .BindOptText(4, r.Value ? std::optional<std::string_view>(value) : std::nullopt)
          .BindReal(5, quantity ? quantity->Value : std::nullopt)
          .BindText(6, quantity ? U(quantity->Unit) : std::string())
          .BindInt(7, quantity && quantity->Unlimited ? 1 : 0);
      if (!row.Run()) return row.Code();
    }
    return SQLITE_OK;
  };
  for (const TContractUsage& usage : statements.Usage)
    if (const int rc = writeTable(TStatementKind::Usage, usage.Contract, usage.Table);
        rc != SQLITE_OK)
      return Status(rc);
  if (statements.Fast)
    if (const int rc = writeTable(TStatementKind::Fast, statements.SerialNumber, *statements.Fast);
        rc != SQLITE_OK)
      return Status(rc);

  if (statements.Invoices) {
    // A later download brings the same invoice with its newer figures (paid, for one).
    TQuery invoice(db_,
                   "INSERT INTO invoice (login, variable_symbol, amount, amount_due, issued, "
                   "due_date, currency, euro, euro_due, period_first, period_last, first_seen, "
                   "last_seen) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12) "
                   "ON CONFLICT (login, variable_symbol) DO UPDATE SET amount = excluded.amount, "
                   "amount_due = excluded.amount_due, issued = excluded.issued, "
                   "due_date = excluded.due_date, currency = excluded.currency, "
                   "euro = excluded.euro, euro_due = excluded.euro_due, "
                   "period_first = excluded.period_first, period_last = excluded.period_last, "
                   "last_seen = excluded.last_seen");
    for (const TInvoiceEntry& entry : *statements.Invoices) {
      const TInvoiceFigures figures =
          InvoiceFiguresOf(entry.Amount(), entry.AmountDue(), entry.Issued(), entry.Currency());
      invoice.BindText(1, U(statements.Login))
          .BindText(2, U(entry.VariableSymbol()))
          .BindText(3, U(entry.Amount()))
          .BindText(4, U(entry.AmountDue()))
          .BindText(5, U(entry.Issued()))
          .BindText(6, U(entry.DueDate()))
          .BindText(7, U(entry.Currency()))
          .BindReal(8, figures.Euro)
          .BindReal(9, figures.EuroDue)
          .BindOptText(10, figures.PeriodFirst)
          .BindOptText(11, figures.PeriodLast)
          .BindText(12, utcTime);
      if (!invoice.Run()) return Status(invoice.Code());
    }
  }
  return Status(transaction.Commit());
}

std::vector<THistoryRow> THistoryStore::Rows(TStatementKind kind, const THistoryFilter& filter) {
  TQuery query(db_,
               "SELECT d.login, s.contract, r.caption, d.id, d.time, s.stated_at, r.value, "
               "r.quantity, r.unit, r.unlimited "
               "FROM download d JOIN statement s ON s.download_id = d.id "
               "JOIN statement_row r ON r.statement_id = s.id "
               "WHERE s.kind = ?1 AND (?2 = '' OR d.login = ?2 COLLATE NOCASE) "
               "AND (?3 = '' OR s.contract = ?3) "
               "AND (?4 = '' OR COALESCE(s.stated_at, d.time) >= ?4) "
               "AND (r.quantity IS NOT NULL OR r.unlimited) "
               "ORDER BY d.login, s.contract, COALESCE(s.stated_at, d.time), d.id, r.position");
  query.BindInt(1, static_cast<int>(kind))
      .BindText(2, U(filter.Login))
      .BindText(3, U(filter.Contract))
      .BindText(4, filter.Since);
  std::vector<THistoryRow> rows;
  std::map<std::tuple<std::string, std::string, std::string>, std::size_t> index;
  while (query.Step() == SQLITE_ROW) {
    auto key = std::make_tuple(query.Text(0), query.Text(1), query.Text(2));
    auto [at, added] = index.try_emplace(std::move(key), rows.size());
    if (added) rows.push_back({A(query.Text(0)), A(query.Text(1)), A(query.Text(2)), {}});
    rows[at->second].Points.push_back(PointOf(query, 3));
  }
  Status(query.Code());
  return rows;
}

THistoryRow THistoryStore::Series(std::string_view login, std::string_view contract,
                                  std::string_view caption) {
  THistoryRow row{std::string(login), std::string(contract), std::string(caption), {}};
  TQuery query(db_,
               "SELECT d.id, d.time, s.stated_at, r.value, r.quantity, r.unit, r.unlimited "
               "FROM statement_row r JOIN statement s ON s.id = r.statement_id "
               "JOIN download d ON d.id = s.download_id "
               "WHERE r.caption = ?3 AND s.kind = 0 AND s.contract = ?2 "
               "AND d.login = ?1 COLLATE NOCASE "
               "ORDER BY COALESCE(s.stated_at, d.time), d.id");
  query.BindText(1, U(login)).BindText(2, U(contract)).BindText(3, U(caption));
  while (query.Step() == SQLITE_ROW) row.Points.push_back(PointOf(query, 0));
  Status(query.Code());
  return row;
}

std::vector<THistoryInvoice> THistoryStore::Invoices(const THistoryFilter& filter) {
  TQuery query(db_,
               "SELECT login, variable_symbol, amount, amount_due, issued, due_date, currency, "
               "euro, euro_due, period_first, period_last, first_seen, last_seen FROM invoice "
               "WHERE (?1 = '' OR login = ?1 COLLATE NOCASE) AND (?2 = '' OR issued >= ?2) "
               "ORDER BY login, issued, variable_symbol");
  query.BindText(1, U(filter.Login)).BindText(2, CompactDate(filter.Since));
  std::vector<THistoryInvoice> invoices;
  while (query.Step() == SQLITE_ROW) {
    THistoryInvoice invoice;
    invoice.Login = A(query.Text(0));
    invoice.VariableSymbol = A(query.Text(1));
    invoice.Amount = A(query.Text(2));
    invoice.AmountDue = A(query.Text(3));
    invoice.Issued = A(query.Text(4));
    invoice.DueDate = A(query.Text(5));
    invoice.Currency = A(query.Text(6));
    invoice.Euro = query.OptDouble(7);
    invoice.EuroDue = query.OptDouble(8);
    invoice.PeriodFirst = query.OptText(9).value_or(std::string());
    invoice.PeriodLast = query.OptText(10).value_or(std::string());
    invoice.FirstSeen = query.OptText(11).value_or(std::string());
    invoice.LastSeen = query.OptText(12).value_or(std::string());
    invoices.push_back(std::move(invoice));
  }
  Status(query.Code());
  return invoices;
}

bool THistoryStore::HasData(std::string_view login) {
  TQuery query(db_, "SELECT 1 FROM download WHERE login = ?1 COLLATE NOCASE LIMIT 1");
  query.BindText(1, U(login));
  const bool found = query.Step() == SQLITE_ROW;
  Status(query.Code());
  return found;
}

std::vector<std::string> THistoryStore::Contracts(std::string_view login) {
  TQuery query(db_,
               "SELECT s.contract FROM statement s JOIN download d ON d.id = s.download_id "
               "WHERE d.login = ?1 COLLATE NOCASE AND s.kind = 0 "
               "GROUP BY s.contract ORDER BY MIN(s.id)");
  query.BindText(1, U(login));
  std::vector<std::string> contracts;
  while (query.Step() == SQLITE_ROW) contracts.push_back(A(query.Text(0)));
  Status(query.Code());
  return contracts;
}

std::vector<std::string> THistoryStore::Captions(std::string_view login,
                                                 std::string_view contract) {
  TQuery query(db_,
               "SELECT r.caption FROM statement_row r WHERE r.statement_id = ("
               "SELECT s.id FROM statement s JOIN download d ON d.id = s.download_id "
               "WHERE d.login = ?1 COLLATE NOCASE AND s.kind = 0 AND s.contract = ?2 "
               "ORDER BY s.id DESC LIMIT 1) "
               "AND (r.quantity IS NOT NULL OR r.unlimited) ORDER BY r.position");
  query.BindText(1, U(login)).BindText(2, U(contract));
  std::vector<std::string> captions;
  while (query.Step() == SQLITE_ROW) {
    std::string caption = A(query.Text(0));
    bool seen = false;
    for (const auto& c : captions) seen = seen || c == caption;
    if (!seen) captions.push_back(std::move(caption));
  }
  Status(query.Code());
  return captions;
}

std::string THistoryStore::NewestInvoicePeriodLast(std::string_view login) {
  TQuery query(db_, "SELECT MAX(period_last) FROM invoice WHERE login = ?1 COLLATE NOCASE");
  query.BindText(1, U(login));
  std::string last;
  if (query.Step() == SQLITE_ROW) last = query.OptText(0).value_or(std::string());
  Status(query.Code());
  return last;
}

THistoryStatus THistoryStore::Forget(std::string_view login, int& removed) {
  removed = 0;
  // Deleted rows are overwritten, and the log of changes emptied, so that the account's
  // figures do not linger in free pages of the file.
  if (const int rc = sqlite::Exec(db_, "PRAGMA secure_delete = ON"); rc != SQLITE_OK)
    return Status(rc);
  {
    sqlite::TTransaction transaction(db_);
    if (transaction.Code() != SQLITE_OK) return Status(transaction.Code());
    TQuery downloads(db_, "DELETE FROM download WHERE login = ?1 COLLATE NOCASE");
    downloads.BindText(1, U(login));
    if (!downloads.Run()) return Status(downloads.Code());
    removed = sqlite3_changes(db_);
    TQuery invoices(db_, "DELETE FROM invoice WHERE login = ?1 COLLATE NOCASE");
    invoices.BindText(1, U(login));
    if (!invoices.Run()) return Status(invoices.Code());
    if (const int rc = transaction.Commit(); rc != SQLITE_OK) return Status(rc);
  }
  TQuery checkpoint(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
  checkpoint.Step();
  return Status(checkpoint.Code());
}

}  // namespace orvena
