// What the server tests share: storage on either backend (a fresh SQLite file, or a fresh
// schema of the PostgreSQL that ctest starts), recordings that pass the API's door check, and
// an API on a loopback port with a scripted verifier.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "server/game_catalogue.h"
#include "server/http_api.h"
#include "server/replay_verifier.h"
#include "server/storage.h"
#include "server/verification_service.h"

namespace server_test {

enum class Backend { Sqlite, Postgres };
std::string BackendName(const testing::TestParamInfo<Backend>& info);

// A fresh, empty database for one test. For PostgreSQL, `skip` says why there is none (the
// test then skips); its schema is dropped when the database goes.
class TestDatabase {
 public:
  TestDatabase(Backend backend, const std::filesystem::path& dir);
  ~TestDatabase();
  // New storage on the same database (another server sharing it).
  std::unique_ptr<server::Storage> OpenStorage(int connections = 4) const;
  // The URL to give a server process (PostgreSQL), "" for SQLite.
  const std::string& Url() const { return url_; }
  const std::string& SkipReason() const { return skip_; }
  Backend Kind() const { return backend_; }
  std::string SqlitePath() const { return (dir_ / "test.sqlite3").string(); }

 private:
  Backend backend_;
  std::filesystem::path dir_;
  std::string adminUrl_, url_, schema_, skip_;
};

// The catalogue of the game's own assets (loaded once).
const server::GameCatalogue& Catalogue();
// The best-time board's id.
std::string BestTimeBoard();

// A recording the door check takes: this build's version and assets, `frames` frames.
// `salt` makes recordings differ.
std::string ValidRecording(int salt = 0, std::vector<std::string> args = {"--play=true"},
                           int64_t frames = 30);

// A verifier whose verdict a test decides; by default it proves whatever is claimed.
class ScriptedVerifier : public server::ReplayVerifier {
 public:
  server::VerifyVerdict Verify(const server::VerifyRequest& r) override;
  std::function<server::VerifyVerdict(const server::VerifyRequest&)> verdict;
  int Calls() const;

 private:
  mutable std::mutex mutex_;
  int calls_ = 0;
};

// The API on a loopback port over a test database, with a scripted verifier and a clock the
// test moves.
class ApiHarness {
 public:
  ApiHarness(const TestDatabase& db, server::ApiConfig config = Relaxed(), int workers = 1);
  ~ApiHarness();

  // No rate limits unless a test sets them.
  static server::ApiConfig Relaxed();

  struct Reply {
    int status = 0;
    nlohmann::json body;
    std::string retryAfter;
  };
  Reply Call(const std::string& method, const std::string& path, const nlohmann::json& body = {},
             const std::string& token = "");
  Reply Raw(const std::string& method, const std::string& path, const std::string& body,
            const std::string& contentType, const std::string& token = "");
  // Signs a device in (made from `name`), returning its token.
  std::string SignIn(const std::string& name);

  std::unique_ptr<server::Storage> storage;
  ScriptedVerifier verifier;
  std::atomic<int64_t> nowMs{1'700'000'000'000};
  std::unique_ptr<server::VerificationService> verification;
  std::unique_ptr<server::HttpApi> api;
  std::unique_ptr<server::ApiServer> http;
  int port = 0;
};

// A file's whole contents; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& p);

// Device id and secret made from a name, stable for a test.
std::string DeviceId(const std::string& name);
std::string DeviceSecret(const std::string& name);

// Parameterised over both backends; skips PostgreSQL, saying why, when it is not running.
class BackendTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path dir_;
  std::unique_ptr<TestDatabase> db_;
};

}  // namespace server_test
