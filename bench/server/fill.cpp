// bench_server_fill: fills a rockfall-server database with a board of N players, each with a
// proven time, for load tests of the board's reads (bench/server/load.sh).
//
//   bench_server_fill --sqlite DATA/rockfall.sqlite3 --players 10000 --board ID
//   ROCKFALL_DATABASE_URL=postgresql://... bench_server_fill --players 10000 --board ID

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/secrets.h"
#include "server/storage.h"

int main(int argc, char** argv) {
  std::string sqlite, board;
  int players = 10000;
  // Arguments are taken as flag and value pairs. The loop needs a value after each flag, so a lone
  // last flag is ignored, and an unknown flag is skipped together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--sqlite") sqlite = argv[i + 1];
    else if (flag == "--players") players = std::atoi(argv[i + 1]);
    else if (flag == "--board") board = argv[i + 1];
  }
  const char* url = std::getenv("ROCKFALL_DATABASE_URL");
  // A variable that is set but empty counts as unset. When both stores are given, the SQLite file
  // wins.
  if (board.empty() || (sqlite.empty() && !(url && *url))) {
    std::fprintf(stderr, "usage: bench_server_fill (--sqlite FILE | ROCKFALL_DATABASE_URL=...) "
                         "--board ID [--players N]\n");
    return 2;
  }
  auto storage = server::MakeSqlStorage(sqlite.empty() ? server::OpenPostgres(url, 2)
                                                       : server::OpenSqlite(sqlite, 2));
  const auto start = std::chrono::steady_clock::now();
  // A fixed base time in milliseconds, not the clock: player i submits at now + i, so times are
  // one millisecond apart and repeat from run to run.
  const int64_t now = 1'700'000'000'000;
  for (int i = 0; i < players; ++i) {
    char device[32], name[32];
    std::snprintf(device, sizeof device, "bench-device-%08d", i);
    std::snprintf(name, sizeof name, "Bench%05d", i);
    bool created = false;
    const int64_t player =
        storage->RegisterDevice(device, server::Sha256Hex(device), name, now, created);
    // Spreads the scores over 5000 to 604999 without a random source: i = 1 gives 12919, and i =
    // 76 gives 601844 % 600000 + 5000 = 6844. 7919 shares no factor with 600000, so the first
    // 600000 players get different scores. The cast comes before the multiplication, which would
    // overflow an int from about i = 271000.
    const int64_t score = 5000 + (static_cast<int64_t>(i) * 7919) % 600000;
    const server::Submission s = storage->AddSubmission(
        player, board, score, server::Sha256Hex(std::string(device) + "run"), "x", "", now + i,
        created);
    storage->FinishSubmission(s.id, true, score, "", now + i);
  }
  std::printf("filled %d players in %.1f s\n", players,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
