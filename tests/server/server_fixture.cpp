/*
 * Gives the server tests a disposable database, recordings and an API they call over loopback
 * HTTP. BackendTest makes a directory and a TestDatabase in SetUp; an ApiHarness opens storage on
 * such a database and wires the verification workers, the HTTP API and its listener over it.
 * Requests made with Call go through Raw to a real socket, while the ScriptedVerifier judges what
 * the workers take up. API and workers share one storage and one clock, nowMs, which stands still
 * until a test changes it. Trouble reaching PostgreSQL becomes a skip reason rather than a
 * failure.
 */
#include "tests/server/server_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "engine/replay.h"
#include "engine/version.h"
#include "server/secrets.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace server_test {

std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

namespace {

std::string ReadLine(const fs::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

TestDatabase::TestDatabase(Backend backend, const fs::path& dir) : backend_(backend), dir_(dir) {
  if (backend == Backend::Sqlite) return;
  const char* env = std::getenv("ROCKFALL_TEST_POSTGRES_DIR");
  if (!env || !*env) {
    skip_ = "no PostgreSQL: ROCKFALL_TEST_POSTGRES_DIR is not set (ctest starts one for the "
            "server tests)";
    return;
  }
  const fs::path pg = env;
  if (fs::exists(pg / "unavailable")) {
    skip_ = "no PostgreSQL: " + ReadLine(pg / "unavailable");
    return;
  }
  adminUrl_ = ReadLine(pg / "url");
  if (adminUrl_.empty()) {
    skip_ = "no PostgreSQL: " + (pg / "url").string() + " is missing";
    return;
  }
  // A schema per test keeps tests that run at once apart.
  std::random_device rd;
  // The process id separates test processes and the random part separates tests within one. For
  // process 4321 and a draw of 87 the name is t4321_87; the leading letter lets it stand unquoted
  // in SQL.
  schema_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000000u);
  try {
    auto db = server::OpenPostgres(adminUrl_, 1);
    db->Acquire()->ExecuteScript("CREATE SCHEMA " + schema_);
  } catch (const std::exception& e) {
    skip_ = std::string("no PostgreSQL: ") + e.what();
    return;
  }
  // %3D is an encoded equals sign, so a connection opened on this URL starts with search_path set
  // to the test's schema and unqualified table names resolve there. The admin URL must not carry a
  // query string already, since this adds the question mark.
  url_ = adminUrl_ + "?options=-csearch_path%3D" + schema_;
}

TestDatabase::~TestDatabase() {
  // When CREATE SCHEMA failed, schema_ is set but so is skip_, and there is nothing to drop.
  if (schema_.empty() || !skip_.empty()) return;
  try {
    server::OpenPostgres(adminUrl_, 1)->Acquire()->ExecuteScript("DROP SCHEMA " + schema_ +
                                                                  " CASCADE");
  } catch (const std::exception&) {
  }
}

std::unique_ptr<server::Storage> TestDatabase::OpenStorage(int connections) const {
  if (backend_ == Backend::Sqlite)
    return server::MakeSqlStorage(server::OpenSqlite(SqlitePath(), connections));
  return server::MakeSqlStorage(server::OpenPostgres(url_, connections));
}

const server::GameCatalogue& Catalogue() {
  static const server::GameCatalogue catalogue = [] {
    server::GameCatalogue c;
    std::string error;
    // A failed load is reported in whichever test asks first; the static is not loaded again, so
    // later callers in the process get the same catalogue.
    if (!server::GameCatalogue::Load(c, error)) ADD_FAILURE() << error;
    return c;
  }();
  return catalogue;
}

std::string BestTimeBoard() {
  for (const server::BoardInfo& b : Catalogue().boards)
    if (b.bestTime) return b.id;
  return "";
}

std::string ValidRecording(int salt, std::vector<std::string> args, int64_t frames) {
  Replay r;
  r.gameVersion = kGameVersion;
  r.seed = static_cast<uint64_t>(salt);
  r.assetsDigest = Catalogue().assetsDigest;
  r.args = std::move(args);
  // Checkpoints where the recorder puts them: a reader refuses long stretches without one.
  for (int64_t i = 0; i < frames; ++i) {
    r.AddFrame(1.0f / 30);
    if (i % Replay::kCheckpointFrames == 0)
      r.checkpoints.push_back({i, 0x5eed + static_cast<uint64_t>(salt)});
  }
  r.finalDigest = 0x1234 + static_cast<uint64_t>(salt);
  return r.Serialize();
}

server::VerifyVerdict ScriptedVerifier::Verify(const server::VerifyRequest& r) {
  {
    // Held just for the count, so a scripted verdict may block or call Calls() without deadlocking
    // on this mutex.
    std::lock_guard lock(mutex_);
    ++calls_;
  }
  if (verdict) return verdict(r);
  server::VerifyVerdict v;
  v.accepted = true;
  v.provedScore = r.claimedScore;
  return v;
}

int ScriptedVerifier::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

server::ApiConfig ApiHarness::Relaxed() {
  server::ApiConfig c;
  c.addressRate = 0;
  c.playerRate = 0;
  c.submissionRate = 0;
  return c;
}

ApiHarness::ApiHarness(const TestDatabase& db, server::ApiConfig config, int workers)
    : storage(db.OpenStorage()) {
  // The lambda captures this, so the harness must stay where it was built. nowMs is atomic because
  // other threads can read it while the test moves it.
  auto clock = [this] { return nowMs.load(); };
  verification = std::make_unique<server::VerificationService>(
      *storage, verifier,
      server::VerificationService::Options{workers, "test", 60000, std::chrono::milliseconds(50)},
      clock);
  api = std::make_unique<server::HttpApi>(config, *storage, Catalogue(), *verification, clock);
  http = std::make_unique<server::ApiServer>(*api, 8);
  // Port 0 lets the system choose a free port, so tests running at once don't collide; the real
  // number is read back after Start.
  if (!http->Start("127.0.0.1", 0)) ADD_FAILURE() << "the API did not start";
  port = http->Port();
  verification->Start();
}

ApiHarness::~ApiHarness() {
  // Requests stop first, so no handler is using the verification service while it shuts down; both
  // stop before the members they refer to are destroyed.
  http->Stop();
  verification->Stop();
}

ApiHarness::Reply ApiHarness::Raw(const std::string& method, const std::string& path,
                                  const std::string& body, const std::string& contentType,
                                  const std::string& token) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  // GET sends neither body nor content type, and a method not named here goes out as PATCH.
  httplib::Result r = method == "GET"    ? client.Get(path, headers)
                     : method == "POST"   ? client.Post(path, headers, body, contentType)
                     : method == "PUT"    ? client.Put(path, headers, body, contentType)
                                          : client.Patch(path, headers, body, contentType);
  Reply reply;
  // With no response at all the test is marked failed and the caller gets status 0.
  if (!r) {
    ADD_FAILURE() << method << " " << path << ": " << httplib::to_string(r.error());
    return reply;
  }
  reply.status = r->status;
  reply.body = json::parse(r->body, nullptr, false);
  if (reply.body.is_discarded()) ADD_FAILURE() << "not JSON: " << r->body;
  reply.retryAfter = r->get_header_value("Retry-After");
  return reply;
}

ApiHarness::Reply ApiHarness::Call(const std::string& method, const std::string& path,
                                   const json& body, const std::string& token) {
  return Raw(method, path, body.is_null() ? "" : body.dump(), "application/json", token);
}

std::string DeviceId(const std::string& name) { return "dev-" + server::Sha256Hex(name).substr(0, 24); }
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DeviceSecret(const std::string& name) { return server::Sha256Hex("secret" + name); }

std::string ApiHarness::SignIn(const std::string& name) {
  const Reply r = Call("POST", "/v1/sessions",
                       {{"deviceId", DeviceId(name)},
                        {"deviceSecret", DeviceSecret(name)},
                        {"displayName", name}});
  EXPECT_TRUE(r.status == 200 || r.status == 201) << r.body.dump();
  return r.body.value("token", "");
}

void BackendTest::SetUp() {
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  // A parameterised test's name ends in a slash and the backend, as in SomeTest/Sqlite, which
  // would otherwise make a nested directory.
  std::replace(name.begin(), name.end(), '/', '_');
  dir_ = fs::path(testing::TempDir()) / ("rf-server-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  db_ = std::make_unique<TestDatabase>(GetParam(), dir_);
  // This returns from this SetUp alone: a derived fixture has to check IsSkipped() before it uses
  // the database.
  if (!db_->SkipReason().empty()) GTEST_SKIP() << db_->SkipReason();
}

void BackendTest::TearDown() {
  db_.reset();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

}  // namespace server_test
