// The SQL the storage speaks, over SQLite or PostgreSQL. Statements use $1, $2, ... for their
// parameters in both (SQLite reads "$1" as a named parameter, so one may appear twice), values
// are bound, never spliced into the text, and every value the storage needs is an integer, a
// double, a text or null. A database hands out connections from a small pool; one connection
// serves one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A database failure (unreachable, a constraint broken, a bad statement). The API answers it
// with a 5xx; its text may name the statement but never a value bound to it.
class SqlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bound parameter or a result field: null, an integer, a double or a text. (A plain class:
// GCC 12 warns falsely about a std::variant holding a std::string.)
class SqlValue {
 public:
  enum class Kind { Null, Int, Double, Text };
  SqlValue(std::nullptr_t = nullptr) {}
  SqlValue(int64_t v) : kind_(Kind::Int), int_(v) {}
  SqlValue(int v) : kind_(Kind::Int), int_(v) {}
  SqlValue(double v) : kind_(Kind::Double), double_(v) {}
  SqlValue(std::string v) : kind_(Kind::Text), text_(std::move(v)) {}
  SqlValue(const char* v) : kind_(Kind::Text), text_(v) {}

  Kind GetKind() const { return kind_; }
  int64_t AsInt() const { return int_; }
  double AsDouble() const { return double_; }
  const std::string& AsText() const { return text_; }

 private:
  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  double double_ = 0;
  std::string text_;
};

// One result row. Numbers may come back as text (PostgreSQL's text protocol): the getters
// convert.
class SqlRow {
 public:
  explicit SqlRow(std::vector<SqlValue> values) : values_(std::move(values)) {}
  bool IsNull(size_t col) const;
  int64_t Int(size_t col) const;
  double Double(size_t col) const;
  std::string Text(size_t col) const;
  size_t Size() const { return values_.size(); }

 private:
  const SqlValue& At(size_t col) const;
  std::vector<SqlValue> values_;
};

struct SqlResult {
  std::vector<SqlRow> rows;
  int64_t affected = 0;  // rows an INSERT, UPDATE or DELETE changed
};

enum class SqlDialect { Sqlite, Postgres };

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // A script without parameters (migrations).
  virtual void ExecuteScript(std::string_view sql) = 0;
  virtual SqlResult Query(std::string_view sql, const std::vector<SqlValue>& params) = 0;
  // `write`: the transaction will write (SQLite then takes its write lock at once, so two
  // writers never deadlock upgrading).
  virtual void Begin(bool write) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // False once the link to the server broke; the pool then opens a fresh connection.
  virtual bool Healthy() const { return true; }
};

class SqlDatabase {
 public:
  virtual ~SqlDatabase() = default;
  virtual SqlDialect Dialect() const = 0;

  // A connection for the calling thread until the lease ends; waits while all are in use.
  class Lease {
   public:
    Lease(SqlDatabase& db, std::unique_ptr<SqlConnection> c) : db_(&db), c_(std::move(c)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (c_) db_->Return(std::move(c_));
    }
    SqlConnection* operator->() { return c_.get(); }
    SqlConnection& operator*() { return *c_; }

   private:
    SqlDatabase* db_;
    std::unique_ptr<SqlConnection> c_;
  };
  virtual Lease Acquire() = 0;

  // Runs `fn` in a transaction: committed when it returns, rolled back when it throws.
  template <class Fn>
  auto Transaction(bool write, Fn&& fn) {
    Lease c = Acquire();
    c->Begin(write);
    try {
      if constexpr (std::is_void_v<decltype(fn(*c))>) {
        fn(*c);
        c->Commit();
      } else {
        auto result = fn(*c);
        c->Commit();
        return result;
      }
    } catch (...) {
      try {
        c->Rollback();
      } catch (...) {
        // The connection is broken; the first error says why.
      }
      throw;
    }
  }

 protected:
  virtual void Return(std::unique_ptr<SqlConnection> c) = 0;
};

// A fixed set of connections made by `open`, shared out one thread at a time.
class PooledDatabase : public SqlDatabase {
 public:
  using Opener = std::function<std::unique_ptr<SqlConnection>()>;
  PooledDatabase(SqlDialect dialect, Opener open, int size);
  ~PooledDatabase() override;
  SqlDialect Dialect() const override { return dialect_; }
  Lease Acquire() override;

 protected:
  void Return(std::unique_ptr<SqlConnection> c) override;

 private:
  struct State;
  SqlDialect dialect_;
  Opener open_;
  std::unique_ptr<State> state_;
};

// SQLite in one file, in WAL mode (readers never wait for the writer), synchronous=FULL (a
// commit is on disk before it is acknowledged).
std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& path, int connections);
// PostgreSQL by a libpq connection string or URL. A password may come from the URL, the
// PGPASSWORD variable or a password file (PGPASSFILE, ~/.pgpass), as libpq reads them.
std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& url, int connections);

// `url` with any password replaced by "***", for logs.
std::string MaskPassword(std::string_view url);

}  // namespace server
