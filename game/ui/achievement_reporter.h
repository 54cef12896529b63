// AchievementReporter: tells the game services what the player achieves in play: runs played
// and finished, the first life's time, the wave reached, gems banked, a hit taken under a shield. One
// per game scene, listening to the game's states. Switched off (a demo), it reports nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core.h"
#include "game/core/i_listener.h"

class AchievementReporter : public Component, public IListener {
 public:
  struct SurvivalGoal {
    float seconds;  // of the run's first life, the time a best time is made of
    std::string key;
  };

  // Achievement keys of the resource GameServicesAchievements.
  std::string runsKey = "play_ten_runs";  // incremental: one step per run started
  std::string firstRunKey = "first_run";  // a run ended on the game-over panel
  std::vector<SurvivalGoal> survivalGoals{{60, "survive_one_minute"},
                                          {180, "survive_three_minutes"}};
  int32_t waveGoal = 5;  // the wave number the HUD shows
  std::string waveGoalKey = "reach_level_five";
  std::string bankedGemsKey = "bank_100_gems";  // incremental: one step per gem banked
  std::string shieldHitKey = "shielded";

  void IPlay() override;

  void OnCreate() override;
  void OnEnable() override;
  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  int32_t BankedThisRun() const;

  std::vector<bool> survivalReported_;
  bool waveReported_ = false;
  bool runEndReported_ = false;
  int32_t gemsSeen_ = 0;  // banked gems already reported
};
