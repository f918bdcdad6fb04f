// A thin layer over the SQLite C API for the history's own use: one prepared statement with
// bound parameters, finalised when it goes. Texts are UTF-8 on this side.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvena::sqlite {

class TQuery {
 public:
  TQuery(sqlite3* db, std::string_view sql);
  ~TQuery();
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;

  // The result code of the first failure (preparing, binding, stepping); SQLITE_OK if none.
  int Code() const { return code_; }

  TQuery& BindText(int index, std::string_view text);
  TQuery& BindInt(int index, std::int64_t value);
  TQuery& BindReal(int index, std::optional<double> value);
  TQuery& BindOptText(int index, std::optional<std::string_view> text);

  // SQLITE_ROW while there are rows, then SQLITE_DONE; anything else is a failure.
  int Step();
  // Steps once and resets for the next set of parameters; true when the statement ran.
  bool Run();
  void Reset();

  std::string Text(int column) const;
  std::optional<std::string> OptText(int column) const;
  std::int64_t Int(int column) const;
  std::optional<double> OptDouble(int column) const;

 private:
  void Note(int rc);

  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
};

// Runs statements without parameters; the result code.
int Exec(sqlite3* db, const char* sql);

// A write transaction that rolls back unless committed.
class TTransaction {
 public:
  explicit TTransaction(sqlite3* db);
  ~TTransaction();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;

  int Code() const { return code_; }  // of BEGIN
  int Commit();

 private:
  sqlite3* db_;
  int code_;
  bool open_ = false;
};

}  // namespace orvena::sqlite
