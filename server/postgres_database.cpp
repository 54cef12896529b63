// PostgreSQL behind SqlConnection, through libpqxx.

#include <pqxx/pqxx>

#include "server/sql.h"

namespace server {
namespace {

// Runs SQL for the rest of the server over one libpqxx connection and turns the library's errors
// into SqlError. tx_ decides the path: while it is set, statements join that transaction,
// otherwise each call opens a short nontransaction of its own. Failures that leave the connection
// in doubt set broken_, which Healthy reports. OpenPostgres gives the pool a function that makes
// these connections.
class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& url) {
    try {
      c_ = std::make_unique<pqxx::connection>(url);
    } catch (const std::exception& e) {
      // libpq's message names the host and the reason, never the password.
      throw SqlError(std::string("cannot connect to PostgreSQL: ") + e.what());
    }
  }

  void ExecuteScript(std::string_view sql) override {
    Run([&] {
      // libpqxx allows one transaction object at a time on a connection, so a nontransaction may
      // be opened only when tx_ is empty.
      if (tx_) {
        tx_->exec(std::string(sql));
      } else {
        pqxx::nontransaction n(*c_);
        n.exec(std::string(sql));
      }
      return SqlResult{};
    });
  }

  SqlResult Query(std::string_view sql, const std::vector<SqlValue>& params) override {
    return Run([&] {
      // Every value goes as text (or null); the server casts it to the column's type.
      std::vector<std::optional<std::string>> texts;
      texts.reserve(params.size());
      for (const SqlValue& v : params) {
        switch (v.GetKind()) {
          case SqlValue::Kind::Null:
            texts.emplace_back(std::nullopt);
            break;
          case SqlValue::Kind::Int:
            texts.emplace_back(std::to_string(v.AsInt()));
            break;
          case SqlValue::Kind::Double:
            // std::to_string would keep just six decimals and turn 0.00000012 into 0.000000.
            texts.emplace_back(pqxx::to_string(v.AsDouble()));
            break;
          case SqlValue::Kind::Text:
            texts.emplace_back(v.AsText());
            break;
        }
      }
      const std::string text(sql);
      pqxx::result r;
      if (tx_) {
        r = tx_->exec_params(text, pqxx::prepare::make_dynamic_params(texts));
      } else {
        pqxx::nontransaction n(*c_);
        r = n.exec_params(text, pqxx::prepare::make_dynamic_params(texts));
      }
      SqlResult out;
      out.affected = static_cast<int64_t>(r.affected_rows());
      out.rows.reserve(r.size());
      for (const auto& row : r) {
        std::vector<SqlValue> values;
        values.reserve(row.size());
        for (const auto& field : row) {
          // A null and an empty text both have length 0; this test keeps them apart. Other values
          // come back as strings, so an integer column's 42 arrives as "42".
          if (field.is_null())
            values.emplace_back(nullptr);
          else
            values.emplace_back(std::string(field.c_str(), field.size()));
        }
        out.rows.emplace_back(std::move(values));
      }
      return out;
    });
  }

  void Begin(bool) override {
    Run([&] {
      // tx_ must be empty here, because libpqxx refuses a second transaction while the first is
      // still alive.
      tx_ = std::make_unique<pqxx::work>(*c_);
      return SqlResult{};
    });
  }
  void Commit() override {
    Run([&] {
      // If commit throws, tx_ stays set until Rollback clears it. Without a transaction this does
      // nothing.
      if (tx_) tx_->commit();
      tx_.reset();
      return SqlResult{};
    });
  }
  // Stays outside Run so that a failed abort marks the connection broken and does not throw over
  // the error being handled.
  void Rollback() override {
    if (!tx_) return;
    try {
      tx_->abort();
    } catch (const std::exception&) {
      broken_ = true;
    }
    tx_.reset();
  }
  bool Healthy() const override { return !broken_ && c_ && c_->is_open(); }

 private:
  template <class Fn>
  SqlResult Run(Fn&& fn) {
    try {
      return fn();
    } catch (const pqxx::broken_connection& e) {
      broken_ = true;
      throw SqlError(std::string("PostgreSQL connection lost: ") + e.what());
    } catch (const pqxx::sql_error& e) {
      throw SqlError(std::string("PostgreSQL: ") + e.what());
    } catch (const pqxx::failure& e) {
      broken_ = true;
      throw SqlError(std::string("PostgreSQL: ") + e.what());
    }
  }

  std::unique_ptr<pqxx::connection> c_;
  // Declared after c_ so that it is destroyed first; a transaction needs its connection until it
  // ends.
  std::unique_ptr<pqxx::work> tx_;
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& url, int connections) {
  // The URL is captured by value because the pool may call this after the caller's string is gone.
  return std::make_unique<PooledDatabase>(
      SqlDialect::Postgres, [url] { return std::make_unique<PostgresConnection>(url); },
      connections);
}

}  // namespace server
