// BalanceMode: `--balance N` plays N autoplay runs, each in a child process of this executable
// (the game's statics are per process) with its own seed and a fresh data directory, several at
// a time, then prints the balance report and draws it as a PNG chart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

  // The child (`--balance-child`): plays one run from a fresh start — power-ups allowed, no
  // continue — and prints it as one JSON line. A run still alive after `capSeconds` of game
  // time ends there, marked capped.
  static int RunChild(AutoPlayer& bot, uint64_t seed, const std::function<bool()>& stop,
                      double capSeconds = 1800);
};
