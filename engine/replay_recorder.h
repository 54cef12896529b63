// ReplayRecorder: records the session from Start on — each frame's real frame time, the UI
// events its input step dispatches and the external answers read — and can hand out the
// recording at any moment (Snapshot), with the digest of the state at that moment. Start it
// before the first frame of the session, right after seeding Random and before anything reads
// the data directory, so a replay can repeat the same start-up.
#pragma once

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
  static constexpr int64_t kCheckpointFrames = 30;

  ReplayRecorder() = default;
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;
  ~ReplayRecorder() override;

  // Installs the hooks (replacing any) and starts an empty recording.
  void Start(uint64_t seed, std::vector<std::string> args, std::vector<ReplayFile> startFiles,
             uint64_t assetsDigest = 0);
  // Removes the hooks; the recording so far is kept.
  void Stop();
  bool IsRecording() const { return recording_; }
  // The seed when it is only chosen after Start (the command line seeds after the data files
  // are read).
  void SetSeed(uint64_t seed) { replay_.seed = seed; }
  int64_t FramesRecorded() const { return replay_.FrameCount(); }

  // The recording up to now, its final digest taken from the current state (call it between
  // frames), its frame rate the current target.
  Replay Snapshot() const;

  // The regular files at the top of `dir` (none larger than 1 MiB, not hidden, 16 MiB at
  // most in all), sorted by name, leaving out the file named `except`. A missing directory
  // has none.
  static std::vector<ReplayFile> ReadDataFiles(const std::string& dir,
                                               const std::string& except = "");

  // FNV-1a 64 over every file under `dir` (relative path and bytes, in path order); 0 when
  // there is no such directory.
  static uint64_t FolderDigest(const std::string& dir);

  void BeforeDispatch(std::vector<UiInputEvent>& events) override;
  std::string Answer(std::string_view channel, const std::function<std::string()>& live) override;

 private:
  Replay replay_;
  bool recording_ = false;
};
