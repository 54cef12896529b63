// rockfall-server: the game's online service — device sign-in, leaderboards whose every time is
// proven by replaying its recording, achievements and saved games — over HTTP/JSON.
//
//   rockfall-server --data DIR                     SQLite in DIR, on 127.0.0.1:8420
//   rockfall-server --data DIR --database URL      PostgreSQL (or ROCKFALL_DATABASE_URL)

#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/log.h"
#include "server/http_api.h"
#include "server/replay_verifier.h"
#include "server/storage.h"
#include "server/verification_service.h"

namespace fs = std::filesystem;

namespace {

// Starts and stops the server process. main turns the command line and environment into settings,
// then builds the parts in order of dependence: catalogue, storage, replay verifier, verification
// service, HTTP API, listener. Later parts are given references to earlier ones, so these locals
// must keep their order of declaration. Once the port is bound and the workers are started, the
// main thread waits for SIGINT or SIGTERM, then stops the listener and after it the verification
// service. NowMs is the one clock handed to both the API and the verification service.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Splits at the last colon, so an IPv6 address keeps its own colons: "[::1]:8420" gives host "::1"
// and port 8420. An empty host, as in ":8420", is refused, while port 0 passes and means any free
// port. host and port may already be changed when this returns false.
bool SplitListen(const std::string& listen, std::string& host, int& port) {
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos) return false;
  host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  try {
    // stoi throws both for text that is not a number and for one too big for an int; either
    // becomes a plain false.
    port = std::stoi(listen.substr(colon + 1));
  } catch (const std::exception&) {
    return false;
  }
  return !host.empty() && port >= 0 && port <= 65535;
}

std::string HostName() {
  // The zeroed buffer and the length of one byte less keep the name terminated even when
  // gethostname has to cut it short.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "server";
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"rockfall-server: the online service of Rockfall (leaderboards proven by replay, "
               "achievements, saved games)"};
  std::string dataDir;
  std::string listen = "127.0.0.1:8420";
  std::string databaseUrl;
  std::string gamePath = server::GameBesideThisProgram();
  std::string instance;
  std::string portFile;
  int threads = 64;
  // hardware_concurrency may return 0 when the count is unknown, so at least one worker is kept; 8
  // hardware threads give 4 workers.
  int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
  double verifySeconds = 30;
  int verifyMemoryMb = 1024;
  int dbConnections = 8;
  double sessionHours = 24;
  double maxRecordingMb = 4;
  double submissionsPerMinute = 6;
  server::ApiConfig config;
  app.add_option("--data", dataDir, "Directory of the service's files (the SQLite database, "
                                    "scratch space for replays)")
      ->required();
  app.add_option("--listen", listen, "HOST:PORT to serve on (default 127.0.0.1:8420, loopback)");
  app.add_option("--database", databaseUrl,
                 "PostgreSQL URL (postgresql://user@host/db); default: ROCKFALL_DATABASE_URL, "
                 "else SQLite in --data. Give the password by PGPASSWORD or a password file, "
                 "not on the command line");
  app.add_option("--game", gamePath, "The rockfall executable that replays recordings "
                                     "(default: the one beside this program)");
  app.add_option("--instance", instance,
                 "This server's name on the submissions it verifies (default HOST:PORT)");
  app.add_option("--port-file", portFile,
                 "Write the port it listens on into FILE once it does (for --listen HOST:0)");
  app.add_option("--threads", threads,
                 "Request threads (each kept connection holds one while it is open)")->check(CLI::Range(2, 1024));
  app.add_option("--verify-workers", workers, "Recordings replayed at once (default: half the "
                                              "cores)")
      ->check(CLI::Range(1, 1024));
  app.add_option("--verify-seconds", verifySeconds, "Time a replay may take")
      ->check(CLI::Range(1.0, 3600.0));
  app.add_option("--verify-memory-mb", verifyMemoryMb, "Memory a replay may take (0: no limit)")
      ->check(CLI::Range(0, 1 << 20));
  app.add_option("--db-connections", dbConnections, "Database connections")
      ->check(CLI::Range(1, 256));
  app.add_option("--session-hours", sessionHours, "Hours a session lasts")
      ->check(CLI::Range(0.01, 24.0 * 365));
  app.add_option("--max-recording-mb", maxRecordingMb, "Largest recording taken")
      ->check(CLI::Range(0.01, 256.0));
  app.add_option("--rate-address", config.addressRate,
                 "Requests per second per client address (0: no limit)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--rate-player", config.playerRate,
                 "Requests per second per signed-in player (0: no limit)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--submissions-per-minute", submissionsPerMinute,
                 "Submissions per minute per player (0: no limit)")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--accept-bot-runs", config.acceptBotRuns,
               "Take runs the game's own bot played (--autoplay): demos and tests");
  app.add_option("--trusted-proxy", config.trustedProxies,
                 "Address of a load balancer whose X-Forwarded-For names the client");
  // Returns from main on a bad option and also on --help. Options that were not given leave the
  // defaults set above untouched.
  CLI11_PARSE(app, argc, argv);

  std::string host;
  int port = 0;
  if (!SplitListen(listen, host, port)) {
    Log::Error("rockfall-server: --listen takes HOST:PORT, not {}", listen);
    return 2;
  }
  // The --database option wins over the environment. A variable that is set but empty counts as
  // not set, which leaves databaseUrl empty and selects SQLite below.
  if (databaseUrl.empty())
    if (const char* env = std::getenv("ROCKFALL_DATABASE_URL"); env && *env) databaseUrl = env;
  // Checked before anything is created, so a wrong path ends the start here and not at the first
  // replay.
  if (gamePath.empty() || !fs::is_regular_file(gamePath)) {
    Log::Error("rockfall-server: no rockfall executable to replay recordings with{}; give --game",
               gamePath.empty() ? "" : " at " + gamePath);
    return 1;
  }
  std::error_code ec;
  // An existing directory is not an error, so a restart on the same data passes.
  fs::create_directories(dataDir, ec);
  if (ec) {
    Log::Error("rockfall-server: cannot make the data directory {}: {}", dataDir, ec.message());
    return 1;
  }
  // Converts the units of the options into those of ApiConfig: 24 hours become 86400000 ms, 4 MB
  // become 4194304 bytes, and 6 submissions a minute become 0.1 a second. This has to come before
  // HttpApi is built, because it takes the config by value.
  config.sessionMs = static_cast<int64_t>(sessionHours * 3600 * 1000);
  config.maxRecordingBytes = static_cast<size_t>(maxRecordingMb * (1 << 20));
  config.submissionRate = submissionsPerMinute / 60.0;

  server::GameCatalogue catalogue;
  std::string error;
  if (!server::GameCatalogue::Load(catalogue, error)) {
    Log::Error("rockfall-server: {}", error);
    return 1;
  }

  std::unique_ptr<server::Storage> storage;
  // Opening either database reports failure by throwing; catching it here turns that into a logged
  // message and exit status 1.
  try {
    if (databaseUrl.empty()) {
      const std::string file = (fs::path(dataDir) / "rockfall.sqlite3").string();
      storage = server::MakeSqlStorage(server::OpenSqlite(file, dbConnections));
      Log::Info("rockfall-server: storage SQLite {}", file);
    } else {
      storage = server::MakeSqlStorage(server::OpenPostgres(databaseUrl, dbConnections));
      // The URL may carry a password, so it goes through MaskPassword before it reaches the log.
      Log::Info("rockfall-server: storage PostgreSQL {}", server::MaskPassword(databaseUrl));
    }
  } catch (const std::exception& e) {
    Log::Error("rockfall-server: {}", e.what());
    return 1;
  }

  // SIGINT and SIGTERM end the server; every thread made after this keeps them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A new thread inherits the signal mask of the one that creates it, so this must run before the
  // listener and the workers start. Otherwise a signal could be delivered to one of them and end
  // the process without the orderly stop below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Scratch directories of replays a killed server left behind; the jobs themselves wait in
  // the database.
  fs::remove_all(fs::path(dataDir) / "verify", ec);
  // The cast to size_t comes before the shift, since 2048 MB shifted as an int would overflow. A
  // limit of 0 stays 0.
  server::ChildProcessVerifier verifier(
      {gamePath, catalogue.assetsRoot, (fs::path(dataDir) / "verify").string(), verifySeconds,
       static_cast<size_t>(verifyMemoryMb) << 20});
  // The third setting is twice the replay time limit in milliseconds plus ten seconds: 70000 for
  // the default 30 seconds. It grows with --verify-seconds, so it stays longer than one replay may
  // take.
  server::VerificationService verification(
      *storage, verifier,
      {workers, instance.empty() ? HostName() + ":" + std::to_string(port) : instance,
       static_cast<int64_t>(verifySeconds * 2000) + 10000, std::chrono::milliseconds(1000)},
      NowMs);
  server::HttpApi api(config, *storage, catalogue, verification, NowMs);
  server::ApiServer http(api, threads);
  if (!http.Start(host, port)) {
    Log::Error("rockfall-server: cannot listen on {}", listen);
    return 1;
  }
  // Started only after the port is bound, so a failed bind returns before any call to Start that
  // would need a matching Stop.
  verification.Start();
  if (!portFile.empty()) {
    const std::string temp = portFile + ".tmp";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the rename. A script waiting for the port file therefore never reads a half-written one.
    std::ofstream(temp) << http.Port() << "\n";
    fs::rename(temp, portFile, ec);
  }
  Log::Info("rockfall-server: Rockfall {} (assets {:016x}) on http://{}:{}, {} verifying",
            catalogue.gameVersion, catalogue.assetsDigest, host, http.Port(), workers);

  int sig = 0;
  // Takes the pending signal without a handler, so the shutdown below is ordinary code and free to
  // log and join threads.
  sigwait(&stopSignals, &sig);
  Log::Info("rockfall-server: stopping");
  // Requests end first, while the verification service they use is still running.
  http.Stop();
  verification.Stop();
  return 0;
}
