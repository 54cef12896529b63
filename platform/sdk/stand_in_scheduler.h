// StandInScheduler: the clock of the SDK stand-ins. Answers wait in real (unscaled) frame time,
// so they still arrive while the game is paused, and reach the game through MainThread::Post,
// the way a native SDK's callbacks would. Deterministic under fixed frame times.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/engine.h"
#include "engine/kept_slots.h"
#include "game/services/game_services_sdk.h"

class StandInScheduler : public EngineSystem {
 public:
  // Posts `fn` to the game loop once `seconds` of unscaled time have passed (0: after the
  // current frame). Never runs it inside this call. Game-loop thread.
  static void After(float seconds, std::function<void()> fn);
  // The same for a yes-or-no answer: `fn(ok)` is posted without wrapping it in a closure of
  // its own, so an answer in play allocates nothing here. Ordered with After's calls.
  static void AfterAnswer(float seconds, bool ok, std::function<void(bool)> fn);
  // The same for a saved game's answer: `metadata` is copied into kept storage, so that an
  // answer in play allocates nothing here either.
  static void AfterSaved(float seconds, GamesSdk::SavedGameRequestStatus status,
                         const GamesSdk::SavedGameMetadata& metadata,
                         GamesSdk::SavedGameCallback fn);
  // Answers not yet posted.
  static size_t PendingCount();

  StandInScheduler();

  void AfterFrame() override;
  // An engine reset (tests) drops the answers still waiting: whoever asked is gone.
  void Reset() override;

 private:
  static StandInScheduler& Get();
  struct Pending {
    double due = 0;
    std::function<void()> fn;
    std::function<void(bool)> answer;  // instead of fn
    bool ok = false;
    size_t saved = kNoSlot;  // a saved game's answer waiting in saved_, instead of both
  };
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  // A saved game's answer, from AfterSaved until it has run; its strings keep their room.
  struct Saved {
    GamesSdk::SavedGameCallback fn;
    GamesSdk::SavedGameRequestStatus status = GamesSdk::SavedGameRequestStatus::Success;
    GamesSdk::SavedGameMetadata metadata;
    bool used = false;
  };
  // A yes-or-no answer posted and not yet run: the posted call names its slot.
  struct Ready {
    std::function<void(bool)> fn;
    bool ok = false;
  };
  void Deliver(size_t slot);
  void DeliverSaved(size_t slot);

  std::vector<Pending> pending_;
  std::vector<Pending> due_;  // kept, so its storage is reused
  std::vector<Ready> ready_;
  std::vector<size_t> freeSlots_;
  KeptSlots<Saved> saved_;  // stable: an answer may ask for another while it runs
};
