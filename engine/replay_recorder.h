// ReplayRecorder: records the session from Start on — each frame's real frame time, the UI
// events its input step dispatches, the external answers read and the external events that
// came — and can hand out the recording at any moment (Snapshot), with the digest of the state
// at that moment. Start it before the first frame of the session, right after seeding Random
// and before anything reads the data directory, so a replay can repeat the same start-up.
//
// The recording stays in memory, so it is kept small and bounded: frame times are run-length
// (a steady loop feeds the same time every frame), and once the file it makes would pass
// Replay::kMaxFileBytes the recorder stops, with one warning, keeping what it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/external_answers.h"
#include "engine/replay.h"
#include "engine/ui_input.h"

class ReplayRecorder : public UiInputHook, public ExternalAnswerHook {
 public:
  // A checkpoint digest every this many frames (one second at 30 fps): a replay that drifts
  // is caught near where it starts to.
  static constexpr int64_t kCheckpointFrames = Replay::kCheckpointFrames;
  // Kept free below Replay::kMaxFileBytes by AfterFrame, for the frame under way and the lines
  // that close the file.
  static constexpr size_t kReserveBytes = 1u << 20;

  ReplayRecorder() = default;
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;
  ~ReplayRecorder() override;

  // Installs the hooks (replacing any) and starts an empty recording. `maxBytes` caps the file
  // it makes (tests give less).
  void Start(uint64_t seed, std::vector<std::string> args, std::vector<ReplayFile> startFiles,
             uint64_t assetsDigest = 0, size_t maxBytes = Replay::kMaxFileBytes);
  // Removes the hooks; the recording so far is kept, with the digest of the state now as its
  // final digest (call it between frames).
  void Stop();
  bool IsRecording() const { return recording_; }
  // The seed when it is only chosen after Start (the command line seeds after the data files
  // are read).
  void SetSeed(uint64_t seed) { replay_.seed = seed; }
  int64_t FramesRecorded() const { return frames_; }

  // Between frames (the loop calls it after each one): stops the recording, with one warning,
  // once it comes near its size limit.
  void AfterFrame();
  // Whether the recording stopped because of its size.
  bool Full() const { return full_; }
  // False when a single frame overflowed the limit, so the recording cannot end in a state a
  // replay reaches (it is then not to be saved).
  bool Usable() const { return !cutMidFrame_; }
  // An upper bound of the size of the file Snapshot().Serialize() makes.
  size_t FileBytesBound() const { return bytes_; }
  // The heap the recording takes (its vectors' capacities and the texts they hold).
  size_t MemoryBytes() const;

  // The recording up to now, its final digest taken from the current state (call it between
  // frames) or, once stopped, from the state then; its frame rate the current target.
  Replay Snapshot() const;

  // The regular files at the top of `dir` and at the top of each of its subdirectories named
  // in `subdirs` (those named "<sub>/<file>"): none larger than 1 MiB, not hidden, not a
  // recording (*.rfreplay), 16 MiB at most in all, sorted by name, leaving out the file named
  // `except`; at most Replay::kMaxStartFiles of them. A missing directory has none.
  static std::vector<ReplayFile> ReadDataFiles(const std::string& dir,
                                               const std::string& except = "",
                                               const std::vector<std::string>& subdirs = {});

  // FNV-1a 64 over every file under `dir` (relative path and bytes, in path order); 0 when
  // there is no such directory.
  static uint64_t FolderDigest(const std::string& dir);

  void BeforeDispatch(std::vector<UiInputEvent>& events) override;
  std::string Answer(std::string_view channel, const std::function<std::string()>& live) override;
  bool Event(std::string_view name) override;

 private:
  // Counts a record of `bytes` in frame `frame`; false (and stops) when it does not fit.
  bool Fits(int64_t frame, size_t bytes);
  void Unhook();

  Replay replay_;
  bool recording_ = false;
  bool stopped_ = false;
  bool full_ = false;
  bool cutMidFrame_ = false;
  uint64_t stopDigest_ = 0;
  size_t maxBytes_ = Replay::kMaxFileBytes;
  size_t bytes_ = 0;
  int64_t busyFrame_ = -1;
  int64_t frames_ = 0;  // the last frame counted with a line of its own
  size_t eventsSinceFrame_ = 0;
};
