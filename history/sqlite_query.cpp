#include "history/sqlite_query.h"

namespace orvena::sqlite {

TQuery::TQuery(sqlite3* db, std::string_view sql) {
  Note(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr));
}

TQuery::~TQuery() {
  sqlite3_finalize(stmt_);
}

void TQuery::Note(int rc) {
  if (code_ == SQLITE_OK && rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) code_ = rc;
}

TQuery& TQuery::BindText(int index, std::string_view text) {
  if (stmt_)
    Note(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT));
  return *this;
}

TQuery& TQuery::BindInt(int index, std::int64_t value) {
  if (stmt_) Note(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

TQuery& TQuery::BindReal(int index, std::optional<double> value) {
  if (stmt_)
    Note(value ? sqlite3_bind_double(stmt_, index, *value) : sqlite3_bind_null(stmt_, index));
  return *this;
}

TQuery& TQuery::BindOptText(int index, std::optional<std::string_view> text) {
  if (text) return BindText(index, *text);
  if (stmt_) Note(sqlite3_bind_null(stmt_, index));
  return *this;
}

int TQuery::Step() {
  if (!stmt_ || code_ != SQLITE_OK) return code_ != SQLITE_OK ? code_ : SQLITE_MISUSE;
  const int rc = sqlite3_step(stmt_);
  Note(rc);
  return rc;
}

bool TQuery::Run() {
  const int rc = Step();
  Reset();
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

void TQuery::Reset() {
  if (stmt_) sqlite3_reset(stmt_);
}

std::string TQuery::Text(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> TQuery::OptText(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return Text(column);
}

std::int64_t TQuery::Int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::optional<double> TQuery::OptDouble(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(stmt_, column);
}

int Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

TTransaction::TTransaction(sqlite3* db) : db_(db), code_(Exec(db, "BEGIN IMMEDIATE")) {
  open_ = code_ == SQLITE_OK;
}

TTransaction::~TTransaction() {
  if (open_) Exec(db_, "ROLLBACK");
}

int TTransaction::Commit() {
  if (!open_) return code_ != SQLITE_OK ? code_ : SQLITE_MISUSE;
  const int rc = Exec(db_, "COMMIT");
  // A failed COMMIT leaves the transaction open (busy); the destructor rolls it back.
  if (rc == SQLITE_OK) open_ = false;
  return rc;
}

}  // namespace orvena::sqlite
