// AutoplayCli: the command-line modes that let the game play itself.
//
//   rockfall --autoplay                      the bot plays (a demo, or a driver for other runs)
//   rockfall --attract 30                    the start menu turns into a demo after 30 s idle
//   rockfall --headless --autoplay --bench   performance figures (docs/PERFORMANCE.md)
//   rockfall --balance 200                   200 autoplay runs over the cores: a balance report
//   rockfall --headless --soak 3600          an hour of game time with random input and checks
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}
class AutoPlayer;
class AttractMode;
class RandomInput;
class SoakMonitor;

class AutoplayCli {
 public:
  AutoplayCli() = default;
  AutoplayCli(const AutoplayCli&) = delete;
  AutoplayCli& operator=(const AutoplayCli&) = delete;
  ~AutoplayCli();

  void AddOptions(CLI::App& app);

  // --balance N: plays the runs on threads and prints the report; true when it ran (the
  // process then ends with `exitCode`). Call right after parsing.
  bool RunBalance(std::optional<uint64_t> firstSeed, int& exitCode);

  // A fresh temporary data directory for the modes that play by themselves (removed at the
  // end), so a soak or benchmark run never spends or earns the player's own gems; "" otherwise.
  std::string ScratchDataDir();

  // Before the boot scene loads: the bot and its helpers on a kept object. `seed` is the
  // game's; the bots derive their own from it.
  void Install(bool headless, uint64_t seed);
  // After the boot scene is built, before its first frame.
  void AfterBootLoaded();

  // Whether a mode runs its own frame loop instead of the platform's.
  bool OwnsLoop() const;
  // Runs that loop; returns the exit code. `stop` is asked every frame (a signal arrived).
  int RunLoop(const std::function<bool()>& stop);
  // After a normal run: one line of what the bot did.
  void PrintSummary() const;

  // The bot, when one is installed.
  AutoPlayer* Bot() const { return bot_; }

 private:
  bool autoplay_ = false;
  float attract_ = -1;  // idle seconds; < 0: on (30 s) with a window, off headless
  bool bench_ = false;
  bool startupProbe_ = false;
  int balance_ = 0;
  int balanceJobs_ = 0;
  std::string balancePng_ = "balance.png";
  double soakSeconds_ = 0;
  uint64_t seed_ = 0;

  std::string scratchDir_;
  AutoPlayer* bot_ = nullptr;
  AttractMode* attractMode_ = nullptr;
  RandomInput* chaos_ = nullptr;
  SoakMonitor* monitor_ = nullptr;
};
