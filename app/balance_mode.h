// BalanceMode: `--balance N` plays N autoplay runs, each in a process of its own (the game's
// statics are per process) with its own seed and a fresh data directory, then prints the
// balance report and draws it as a PNG chart. One worker process per core starts up once and
// forks a copy of itself for each of its runs, so start-up is paid once per core, not per run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AutoPlayer;

class BalanceMode {
 public:
  struct Options {
    int runs = 40;
    int jobs = 0;  // child processes at a time; 0: one per core
    uint64_t firstSeed = 1;
    std::string png = "balance.png";
  };
  // The parent: runs the children, prints the report, writes the chart. Returns the exit code.
  static int RunParent(const Options& options);

  // The worker (`--balance-child --balance-seeds A,B,...`), once what every run shares is
  // made: forks a copy of this process per seed, one after the other, and waits for it.
  // Returns in each copy with its seed (which then plays it as a child, its data directory
  // `dataDir`/<seed>); in the worker itself, once every copy is done, returns nothing and sets
  // `exitCode`. A copy that fails is reported on standard output as "balance-failed SEED CODE".
  static std::optional<uint64_t> ForkRuns(const std::vector<uint64_t>& seeds, std::string& dataDir,
                                          int& exitCode);

  // The child (`--balance-child`): plays one run from a fresh start — power-ups allowed, no
  // continue — and prints it as one JSON line. A run still alive after `capSeconds` of game
  // time ends there, marked capped.
  static int RunChild(AutoPlayer& bot, uint64_t seed, const std::function<bool()>& stop,
                      double capSeconds = 1800);
};
