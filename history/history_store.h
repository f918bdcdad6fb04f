// The statement history: every download that reached a statement, kept in one SQLite file.
// It keeps the account's login, the time, the usage and data-device rows as shown with their
// parsed quantities, and the invoices keyed by account and variable symbol; never a password,
// a code or a cookie. Texts in and out are Windows-1250; the file holds UTF-8.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/statements.h"

namespace orvena {

// The outcome of a history operation.
struct THistoryStatus {
  int Code = SQLITE_OK;  // SQLite's primary result code
  std::string Reason;    // Windows-1250, Slovak: why it failed; empty when it did not
  bool Ok() const { return Code == SQLITE_OK; }
  // The file is no SQLite database or is damaged inside.
  bool Corrupt() const { return Code == SQLITE_CORRUPT || Code == SQLITE_NOTADB; }
};

enum class TStatementKind { Usage = 0, Fast = 1 };

// One stored value of a statement row.
struct THistoryPoint {
  std::int64_t Download = 0;
  std::string Downloaded;  // UTC, "2026-12-16T08:20:32Z"
  std::string StatedAt;    // the statement's "Stav spotreby ku", "2026-12-16T06:00"; may be empty
  std::optional<std::string> Value;  // as shown
  std::optional<double> Quantity;
  std::string Unit;
  bool Unlimited = false;

  // The time the point stands for: the statement's own date when it has one.
  const std::string& Time() const { return StatedAt.empty() ? Downloaded : StatedAt; }
};

// One row of a statement over time.
struct THistoryRow {
  std::string Login;
  std::string Contract;  // usage: the contract; fast: the device's serial number
  std::string Caption;
  std::vector<THistoryPoint> Points;  // oldest first
};

struct THistoryInvoice {
  std::string Login, VariableSymbol, Amount, AmountDue, Issued, DueDate, Currency;
  std::optional<double> Euro, EuroDue;
  std::string PeriodFirst, PeriodLast;  // ISO dates; empty when the issue date is no date
  std::string FirstSeen, LastSeen;      // UTC times of the downloads; empty when not known
  bool Unpaid() const { return EuroDue.value_or(0) > 0; }
};

struct THistoryFilter {
  std::string Login;     // empty: every account; else matched without regard to ASCII case
  std::string Contract;  // empty: every contract (or device)
  std::string Since;     // "2026-12-01": points (invoices: issue dates) from that day on
};

class THistoryStore {
 public:
  ~THistoryStore();
  THistoryStore(const THistoryStore&) = delete;
  THistoryStore& operator=(const THistoryStore&) = delete;

  // Opens the file and brings its schema up to date. With `create`, a missing file is made,
  // readable by its owner only. Null with the reason in `status` when it cannot be used.
  static std::unique_ptr<THistoryStore> Open(const std::string& path, bool create,
                                             THistoryStatus& status);

  // Keeps one download, in one transaction: all of it or nothing.
  THistoryStatus Record(const TDownloadedStatements& statements, std::string_view utcTime);

  // Rows with a quantity (or unlimited) per login, contract and caption, with their points.
  std::vector<THistoryRow> Rows(TStatementKind kind, const THistoryFilter& filter);
  // The points of one usage row of one contract: what one chart shows.
  THistoryRow Series(std::string_view login, std::string_view contract, std::string_view caption);
  std::vector<THistoryInvoice> Invoices(const THistoryFilter& filter);

  bool HasData(std::string_view login);
  // The login's usage contracts, in the order they first appeared.
  std::vector<std::string> Contracts(std::string_view login);
  // The captions of the contract's rows with a quantity, as its newest statement lists them.
  std::vector<std::string> Captions(std::string_view login, std::string_view contract);
  // The last day of the newest invoice's billing period, "2026-12-15"; empty without invoices.
  std::string NewestInvoicePeriodLast(std::string_view login);

  // Removes every download and invoice of the login and wipes their bytes from the file.
  // `removed`: the number of downloads removed.
  THistoryStatus Forget(std::string_view login, int& removed);

  // The outcome of the last read (reads give empty results when they fail).
  const THistoryStatus& LastStatus() const { return status_; }

 private:
  explicit THistoryStore(sqlite3* db) : db_(db) {}
  THistoryStatus Status(int code);

  sqlite3* db_;
  THistoryStatus status_;
};

// The Slovak reason of a SQLite result code (Windows-1250).
std::string HistoryReason(int code, std::string_view path = {});

}  // namespace orvena
