// SQLite behind SqlConnection.

#include <sqlite3.h>

#include "server/sql.h"

namespace server {
namespace {

// One SQLite handle, owned from constructor to destructor. Statements without parameters go
// through ExecuteScript, the others through Query, and SQLite errors in both become SqlError.
class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(const std::string& path) {
    // NOMUTEX turns off SQLite's own locking of the handle, so two threads must not use one
    // connection at the same time.
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
      // A failed open can still leave a handle that holds the error text, so the text is copied
      // before the close frees it.
      const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw SqlError("cannot open the SQLite database " + path + ": " + why);
    }
    // Writers wait for each other instead of failing at once.
    sqlite3_busy_timeout(db_, 10000);
    // WAL mode stays with the database file, but foreign_keys belongs to the connection, so it has
    // to be set on each one.
    ExecuteScript(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
  }
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  void ExecuteScript(std::string_view sql) override {
    char* message = nullptr;
    // sqlite3_exec reads up to a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string why = message ? message : "unknown error";
      sqlite3_free(message);
      throw SqlError("SQLite: " + why);
    }
  }

  // Runs the first statement in `sql` and collects its rows; text after that statement is ignored,
  // so scripts belong in ExecuteScript.
  SqlResult Query(std::string_view sql, const std::vector<SqlValue>& params) override {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK)
      throw SqlError(std::string("SQLite: ") + sqlite3_errmsg(db_));
    // Finalizes the statement on every way out, including the throws below.
    struct Finalize {
      sqlite3_stmt* s;
      ~Finalize() { sqlite3_finalize(s); }
    } finalize{stmt};
    for (size_t i = 0; i < params.size(); ++i) {
      // SQLite treats $1 as a name, not a position, so each index is looked up: params[0] binds to
      // $1 wherever it stands.
      const std::string name = "$" + std::to_string(i + 1);
      const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
      if (index == 0) continue;  // a parameter the statement does not use
      const SqlValue& v = params[i];
      int rc = SQLITE_OK;
      switch (v.GetKind()) {
        case SqlValue::Kind::Null:
          rc = sqlite3_bind_null(stmt, index);
          break;
        case SqlValue::Kind::Int:
          rc = sqlite3_bind_int64(stmt, index, v.AsInt());
          break;
        case SqlValue::Kind::Double:
          rc = sqlite3_bind_double(stmt, index, v.AsDouble());
          break;
        case SqlValue::Kind::Text:
          rc = sqlite3_bind_text64(stmt, index, v.AsText().data(), v.AsText().size(),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
          break;
      }
      if (rc != SQLITE_OK) throw SqlError(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    SqlResult result;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) throw SqlError(std::string("SQLite: ") + sqlite3_errmsg(db_));
      const int n = sqlite3_column_count(stmt);
      std::vector<SqlValue> row;
      row.reserve(static_cast<size_t>(n));
      for (int c = 0; c < n; ++c) {
        // The type is that of the value in this row, not of the declared column, so it can differ
        // between rows.
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_NULL:
            row.emplace_back(nullptr);
            break;
          case SQLITE_INTEGER:
            row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c)));
            break;
          case SQLITE_FLOAT:
            row.emplace_back(sqlite3_column_double(stmt, c));
            break;
          default: {
            // Blobs land here too. The text call comes first because it may convert the value, and
            // the byte count must describe the converted form.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            row.emplace_back(std::string(text ? text : "",
                                         static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
          }
        }
      }
      result.rows.emplace_back(std::move(row));
    }
    result.affected = sqlite3_changes64(db_);
    return result;
  }

  // IMMEDIATE takes the write lock up front, where the busy timeout applies; a read transaction
  // that turns to writing later can fail at once.
  void Begin(bool write) override { ExecuteScript(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  void Commit() override { ExecuteScript("COMMIT"); }
  void Rollback() override {
    // Some errors make SQLite roll back by itself, and a ROLLBACK without an open transaction
    // would then throw.
    if (!sqlite3_get_autocommit(db_)) ExecuteScript("ROLLBACK");
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& path, int connections) {
  return std::make_unique<PooledDatabase>(
      SqlDialect::Sqlite, [path] { return std::make_unique<SqliteConnection>(path); },
      connections);
}

}  // namespace server
