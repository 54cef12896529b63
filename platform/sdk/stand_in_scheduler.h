// StandInScheduler: the clock of the SDK stand-ins. Answers wait in real (unscaled) frame time,
// so they still arrive while the game is paused, and reach the game through MainThread::Post,
// the way a native SDK's callbacks would. Deterministic under fixed frame times.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/engine.h"

class StandInScheduler : public EngineSystem {
 public:
  // Posts `fn` to the game loop once `seconds` of unscaled time have passed (0: after the
  // current frame). Never runs it inside this call. Game-loop thread.
  static void After(float seconds, std::function<void()> fn);
  // Answers not yet posted.
  static size_t PendingCount();

  void AfterFrame() override;
  // An engine reset (tests) drops the answers still waiting: whoever asked is gone.
  void Reset() override;

 private:
  static StandInScheduler& Get();
  struct Pending {
    double due;
    std::function<void()> fn;
  };
  std::vector<Pending> pending_;
};
