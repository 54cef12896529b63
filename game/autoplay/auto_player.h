// AutoPlayer: a bot that plays the game as a decent player would, through nothing but the
// player's own input — taps on the play field and presses on buttons, both through UiInput.
// It presses Play, reads the falling rocks and turns away from the ones that would hit, fetches
// gems and carries them into the throw zone, buys a shield when the sky gets crowded and a speed
// boost for a long carry, takes a continue (an ad when one is ready, else gems), dismisses
// whatever pops up but a consent form (that answer is the player's alone: it waits), and
// restarts after the game-over panel. It reacts late and now and then looks away, so it is
// good but not perfect. Lives on a kept object; disabled, it does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/core.h"
#include "game/autoplay/bot_random.h"
#include "game/autoplay/dodge_planner.h"
#include "game/autoplay/field_view.h"
#include "game/autoplay/ui_presser.h"
#include "game/core/game_state.h"

class Button;

struct AutoPlayerOptions {
  uint64_t seed = 1;
  bool buyPowerUps = true;
  bool continueWithAd = true;
  bool continueWithGems = true;
  // false: it stops at the game-over panel (one run, as the balance report and the demo want).
  bool restartAfterGameOver = true;
  // Game seconds from deciding to turn until the tap.
  float reactionMin = 0.10f, reactionMax = 0.24f;
  float decisionInterval = 0.1f;  // game seconds between looks at the field
  // Chance per game second of looking away, and for how long.
  float lapsePerSecond = 0.05f;
  float lapseMin = 0.25f, lapseMax = 0.7f;
  // Real seconds before a menu button is pressed.
  float menuDelayMin = 0.35f, menuDelayMax = 1.2f;
  // Real seconds it watches a full-screen ad before pressing its close button.
  float adWatchSeconds = 6;
};

// One run, from the start of play to its game-over panel.
struct AutoPlayerRun {
  int32_t wave = 0;
  float seconds = 0;  // game seconds in play
  int32_t gems = 0;   // banked in the run
  bool continued = false;
  // false when the run was left before its end (a restart or home from the pause panel).
  bool finished = false;
  bool leftField = false;  // the character left the play field
};

struct AutoPlayerStats {
  int runsStarted = 0, runsFinished = 0, deaths = 0;
  int continuesAd = 0, continuesGems = 0, continueSkips = 0;
  int restarts = 0, turns = 0, presses = 0;
  int abandoned = 0;  // runs restarted from the pause panel because they could not end
  int shieldsBought = 0, speedsBought = 0;
  int bestWave = 0;   // the highest wave any run has reached, the one under way included
  int leftField = 0;  // runs whose character left the play field (and could never die)
  double playSeconds = 0;
};

class AutoPlayer : public Component {
 public:
  AutoPlayerOptions options;
  // Called at the end of every run.
  std::function<void(const AutoPlayerRun&)> onRunEnd;

  const AutoPlayerStats& Stats() const { return stats_; }
  // The run under way (or the last one).
  const AutoPlayerRun& CurrentRun() const { return run_; }
  bool InRun() const { return inRun_; }
  // UiInput events it queued so far.
  uint64_t EventsQueued() const { return presser_.EventsQueued(); }
  // Of those, the ones the input steps have dispatched by now (it queues in its frame step, so
  // what it queued in this frame waits for the next). Dispatched events beyond these came from
  // someone else.
  uint64_t EventsDispatched() const {
    return countedFrame_ == Time::Frame() ? queuedBeforeFrame_ : presser_.EventsQueued();
  }

  void OnCreate() override;
  void OnEnable() override;
  void OnFrame() override;

 private:
  enum Known : int {
    kConsentForm,  // never pressed: it only tells that a consent form is up
    kAdClose,
    kServiceClose,
    kNotEnoughClose,
    kRewardOk,
    kAskClose,
    kCloseShop,
    kResume,
    kContinueAd,
    kContinueGems,
    kContinueSkip,
    kGameOverRestart,
    kPlay,
    kShield,
    kSpeed,
    kPause,
    kPauseRestart,
    kKnownCount
  };

  void FollowScene();
  // Menus and pop-ups; true when a screen is up (the field is not played then).
  bool HandleScreens();
  // Presses `k` once the delay armed when it first came up has passed.
  void PressWhenReady(Known k, float delayMin, float delayMax);
  Button* Up(Known k);
  void PlayField();
  PlanGoal ChooseGoal(const FieldSnapshot& f);
  void ConsiderPowerUps(const FieldSnapshot& f, const PlanDecision& d);
  bool TapField();
  void EndRun(bool finished);

  BotRandom random_;
  bool seeded_ = false;
  UiPresser presser_;
  FieldView field_;
  DodgePlanner planner_;
  FieldSnapshot snapshot_;
  Ref<Button> known_[kKnownCount];
  uint64_t knownGeneration_ = ~0ull;

  int64_t countedFrame_ = -1;
  uint64_t queuedBeforeFrame_ = 0;
  uint32_t sceneId_ = 0;  // the game manager's object, to tell one scene from the next
  GameState lastState_ = GameState::Menu;
  bool gameOverShown_ = false;
  bool inRun_ = false;
  AutoPlayerRun run_;
  AutoPlayerStats stats_;
  Known lastContinue_ = kKnownCount;

  int armed_ = -1;       // the button waiting to be pressed
  double armedAt_ = 0;   // real time it will be pressed
  double adSince_ = -1;  // real time the ad's close button came up

  double nextLook_ = 0;      // game time of the next look at the field
  double turnAt_ = -1;       // game time of a decided turn, -1 for none
  int64_t turnFrame_ = -10;  // frame of the last turn tap
  double lapseUntil_ = 0;
  double nextPowerUp_ = 0;
  Ref<Button> tapArea_;
  // The run cannot end any more (its character left the field): it is restarted from the pause
  // panel, as a player would.
  bool abandonRun_ = false;
  float leftFieldAt_ = 0;  // run seconds
  int targetIndex_ = -1;   // pickup chased at the last look
  float targetX_ = 0;
};
