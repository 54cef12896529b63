// BalanceMode: `--balance N` plays N autoplay runs, each from a fresh start in a World of its
// own (its own seed, its data in memory), on one thread per core in this process, then prints
// the balance report and draws it as a PNG chart. Runs are merged in seed order, so the report
// does not depend on how they were spread over the threads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "game/autoplay/balance_report.h"

class BalanceMode {
 public:
  struct Options {
    int runs = 40;
    int jobs = 0;  // threads; 0: one per core
    uint64_t firstSeed = 1;
    std::string png = "balance.png";
  };
  // Plays the runs, prints the report, writes the chart. Returns the exit code.
  static int Run(const Options& options);

  // One run in the calling thread's current world, which must be fresh: power-ups allowed, no
  // continue, nothing saved. A run still alive after `capSeconds` of game time ends there,
  // marked capped. Nothing, with `error` set, when the game could not start; nothing, with
  // `error` empty, when `stop` ended it first.
  static std::optional<BalanceRun> PlayRun(uint64_t seed, const std::function<bool()>& stop,
                                           std::string& error, double capSeconds = 1800);
};
