// ReplayCli: the --record and --replay options of the rockfall command line and their wiring.
//
//   rockfall --headless --play --frames 600 --record run.rfreplay
//   rockfall --headless --replay run.rfreplay      check it, as fast as the machine goes
//   rockfall --replay run.rfreplay                 watch it in the window, in real time
//
// Every session the player plays (window or headless, not the self-playing benchmark, soak
// and balance modes) is recorded in memory, so that a run that sets a new best time can be
// saved as the best run (BestRunReplay); --record FILE also saves the whole session at the end.
// A recording keeps the options that shape the run (all but --record, --replay, --seed,
// --data-dir and --frames), the seed, and the data directory's files as the run found them.
//
// A replay parses the command line again with the recorded options in front of the given ones
// (an option given again wins), in a fresh temporary data directory holding the recorded files
// (the player's own data is never touched), runs exactly the recorded frames with their
// recorded times, input and external answers, and fails if it does not end in the recorded
// state. The game behaves as in the recorded run (a recording made headless answers the SDK
// stand-ins by itself, one made at the window does not), whatever shows it now: with
// --headless it runs back to back, else it plays in the window, each frame waited out for its
// recorded time and drawn, live input kept from the game (Esc or closing the window stops
// watching); a recording that marks where its run starts is fast-forwarded there, with no
// drawing and no waiting. Every case prints "state digest: 0x…" at the end.
//
// --replay-report FILE (with --replay) also writes what the replay showed as JSON: whether it
// ended in the recorded state (or why not), its digest and frames, and every new best time the
// replayed game set, in the milliseconds it reports to the leaderboard. A server proves a
// submitted time with it, running this program on the recording.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/replay_player.h"
#include "engine/replay_recorder.h"

namespace CLI {
class App;
}
class HeadlessPlatform;
struct DesktopOptions;

class ReplayCli {
 public:
  ReplayCli() = default;
  ReplayCli(const ReplayCli&) = delete;
  ReplayCli& operator=(const ReplayCli&) = delete;
  // Removes a replay's temporary data directory.
  ~ReplayCli();

  void AddOptions(CLI::App& app);
  // After the command line is parsed. With --replay: loads the recording and parses again
  // with its options. False, with `exitCode` set and the reason printed, when the file
  // cannot be replayed or the options clash.
  bool ApplyRecording(CLI::App& app, int argc, char** argv, int& exitCode);
  // Why ApplyRecording refused the recording, as a sentence ("" when it did not, or when the
  // options clash).
  const std::string& Refusal() const { return refusal_; }
  // Once the data directory is known, before anything reads it. A session that is recorded
  // (--record, or `recordSession`: a player's session, kept in memory for the best run) reads
  // its files and starts; a replay points `dataDir` at a temporary directory with the recorded
  // files.
  bool Begin(std::string& dataDir, bool recordSession);
  // Right after seeding Random, on every path (window or headless).
  void Seeded(uint64_t seed);
  // Before the loop (after seeding). A replay feeds the recorded frame times and sets
  // `frames` to the recorded count; every loop calls AfterFrame between frames.
  void Attach(HeadlessPlatform& platform, int64_t& frames);
  void Attach(DesktopOptions& options, int64_t& frames);
  // Between frames, after each one: the recorder's size check, the best run's save.
  void AfterFrame();
  // After the loop: prints the state digest; saves the recording or checks the replay.
  bool Finish();

  // Whether the game runs as it does without a window (no player there: the SDK stand-ins
  // answer by themselves, no attract mode). For a replay, as the recorded run did; else as
  // `headless` says.
  bool GameRunsHeadless(bool headless) const;
  bool Recording() const { return !recordPath_.empty(); }
  bool Replaying() const { return !replayPath_.empty(); }
  const ReplayRecorder& Recorder() const { return recorder_; }
  // Finish prints the state digest on stdout; false: into the log (a run watched beside the
  // game, whose stdout says the game's digest).
  bool digestOnStdout = true;

 private:
  std::string recordPath_;
  std::string replayPath_;
  std::string reportPath_;
  std::string refusal_;
  CLI::App* app_ = nullptr;
  ReplayRecorder recorder_;
  std::unique_ptr<ReplayPlayer> player_;
  std::string tempDir_;
  bool recordedHeadless_ = false;
  bool watching_ = false;
  bool otherAssets_ = false;  // recorded with other asset files: the checkpoints decide

  // The report of --replay-report; written once, by the first call.
  void Report(bool matched, const std::string& error);
  struct NewBest {
    int64_t frame;
    int64_t milliseconds;
  };
  std::vector<NewBest> newBests_;
  bool reported_ = false;
};
