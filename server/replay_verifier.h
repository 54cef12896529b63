// ReplayVerifier: proves a submitted time by replaying its recording with the game's own code
// and content. A recording is untrusted input: the verifier bounds the time and memory a
// replay may take and never lets one touch the server.
//
// ChildProcessVerifier replays each recording in a child process of the game itself
// (`rockfall --headless --replay FILE --replay-report REPORT`), in a scratch directory, with a
// clean environment and limits on CPU time, memory and file size, and reads what the replay
// showed from its report. The engine keeps one game per process, so a process per recording is
// what lets several verify at once; it also means a recording that crashes or hangs the game
// costs one child, not the server. An in-process verifier (one world per thread) implements the
// same interface once the engine can hold several games.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace server {

struct VerifyRequest {
  std::string recording;  // the file's text, already parsed once by the API
  int64_t claimedScore = 0;
};

struct VerifyVerdict {
  bool accepted = false;
  int64_t provedScore = -1;  // the run time the replay set, in ms; -1 when none
  std::string reason;         // why it was refused
  int64_t frames = 0;         // frames replayed
  double seconds = 0;         // wall time the replay took
};

class ReplayVerifier {
 public:
  virtual ~ReplayVerifier() = default;
  // Thread-safe; may be called by several workers at once.
  virtual VerifyVerdict Verify(const VerifyRequest& request) = 0;
};

class ChildProcessVerifier final : public ReplayVerifier {
 public:
  struct Options {
    std::string gamePath;    // the rockfall executable
    std::string assetsRoot;  // the assets it must replay with (the server's own)
    std::string workDir;     // scratch directories go here
    double timeBudgetSeconds = 30;
    size_t memoryBytes = size_t{1} << 30;  // 0: unlimited
  };
  explicit ChildProcessVerifier(Options options);
  VerifyVerdict Verify(const VerifyRequest& request) override;

 private:
  Options options_;
  uint64_t assetsDigest_;  // of options_.assetsRoot, read once
};

// The rockfall executable beside the running one ("" when there is none).
std::string GameBesideThisProgram();

}  // namespace server
