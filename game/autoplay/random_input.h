// RandomInput: the soak run's unruly player. Every few seconds it does something a player
// could do — taps anywhere, presses a key, or presses any button that can be pressed at that
// moment (pause, restart, home, the shop and its pages, picks and unlocks, continues, toggles,
// the leaderboard) — all through UiInput, on top of whatever the AutoPlayer is doing. It holds
// still while a consent step waits: that answer is the player's alone (a headless run's
// stand-in gives it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core.h"
#include "game/autoplay/bot_random.h"
#include "game/autoplay/ui_presser.h"

struct RandomInputOptions {
  uint64_t seed = 7;
  float meanGapSeconds = 2.5f;  // real seconds between two actions, on average
  float tapShare = 0.2f;        // share of actions that tap a random screen point
  float keyShare = 0.1f;        // share that press a random key
};

class RandomInput : public Component {
 public:
  RandomInputOptions options;

  struct Counts {
    int actions = 0, taps = 0, keys = 0, presses = 0;
    int pauses = 0, restarts = 0, homes = 0, shops = 0, picks = 0, continuesAd = 0,
        continuesGems = 0, adsForGems = 0;
  };
  const Counts& GetCounts() const { return counts_; }
  uint64_t EventsQueued() const {
    return presser_.EventsQueued() + static_cast<uint64_t>(counts_.keys);
  }

  void OnCreate() override;
  void OnFrame() override;

 private:
  void Act();
  void PressSomething();
  void Count(const std::string& name);

  BotRandom random_;
  bool seeded_ = false;
  UiPresser presser_;
  Counts counts_;
  double next_ = 0;
  std::vector<size_t> candidates_;
  std::vector<float> weights_;
};
