// ReplayCli: the --record and --replay options of the rockfall command line and their wiring.
//
//   rockfall --headless --play --frames 600 --record run.rfreplay
//   rockfall --headless --replay run.rfreplay
//
// A recording keeps the options that shape the run (all but --record, --replay, --seed,
// --data-dir and --frames), the seed, and the data directory's files as the run
// found them. A replay parses the command line again with the recorded options in front of the
// given ones (an option given again wins), always headless (the window's loop runs on the
// clock, not on recorded frame times), in a fresh temporary data directory holding
// the recorded files (the player's own data is never touched), runs exactly the recorded
// frames, and fails if it does not end in the recorded state. Both print "state digest: 0x…".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/replay_player.h"
#include "engine/replay_recorder.h"

namespace CLI {
class App;
}
class HeadlessPlatform;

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
  // Once the data directory is known, before anything reads it. A recording reads its files
  // and starts; a replay points `dataDir` at a temporary directory with the recorded files.
  bool Begin(std::string& dataDir);
  // Before the loop (after seeding). A replay feeds the recorded frame times and sets
  // `frames` to the recorded count.
  void Attach(HeadlessPlatform& platform, int64_t& frames);
  // After the loop: prints the state digest; saves the recording or checks the replay.
  bool Finish();

  // A replay of a run recorded in the window: it plays headless, but the game must behave as
  // with a player at the window (no self-answering SDK stand-ins, the window's idle bot).
  bool ReplaysAWindowRun() const { return Replaying() && windowRun_; }
  bool Recording() const { return !recordPath_.empty(); }
  bool Replaying() const { return !replayPath_.empty(); }

 private:
  std::string recordPath_;
  std::string replayPath_;
  CLI::App* app_ = nullptr;
  ReplayRecorder recorder_;
  std::unique_ptr<ReplayPlayer> player_;
  std::string tempDir_;
  bool windowRun_ = false;
};
