/*
 * Turns play into achievement calls: a shield hit and a run start arrive as events, the rest is
 * found by polling each frame. Polled one-time goals are latched by flags, so they are sent once;
 * gem progress is sent as differences.
 */
#include "game/ui/achievement_reporter.h"

#include "game/core/game_manager.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/player/player.h"
#include "game/services/game_service_manager.h"
#include "game/services/time_leaderboard_manager.h"
#include "game/ui/menu_manager.h"

using GameServices::GameServiceManager;

void AchievementReporter::OnCreate() {
  // The handler stays subscribed while the component is off, so it tests that at the moment of the
  // hit.
  Player::OnShieldTookHit->Add(this, [this] {
    if (IsActiveAndEnabled()) GameServiceManager::UnlockAchievement(shieldHitKey);
  });
}

// One flag per goal: OnFrame indexes both lists together, so goals must not be added after this.
void AchievementReporter::OnStart() { survivalReported_.assign(survivalGoals.size(), false); }

void AchievementReporter::OnDestroy() { Player::OnShieldTookHit->RemoveAll(this); }

// Gems banked while it was off are none of its business.
void AchievementReporter::OnEnable() { gemsSeen_ = BankedThisRun(); }

int32_t AchievementReporter::BankedThisRun() const {
  return GameManager::Instance ? GameManager::Instance->GemsCollect : 0;
}

void AchievementReporter::IPlay() {
  if (IsActiveAndEnabled()) GameServiceManager::IncrementAchievement(runsKey, 1);
}

void AchievementReporter::OnFrame() {
  const int32_t banked = BankedThisRun();
  // A rise from 3 to 5 sends 2 steps. A fall sends nothing, but the lower count is still taken
  // over as the new base.
  if (banked > gemsSeen_) GameServiceManager::IncrementAchievement(bankedGemsKey, banked - gemsSeen_);
  gemsSeen_ = banked;

  const GameManager* gm = GameManager::Instance;
  if (!gm) return;
  // A run is over once the game-over panel shows: a death before a continue is not its end.
  if (gm->State == GameState::GameOver && !runEndReported_ && MenuManager::Instance &&
      MenuManager::Instance->GameOver && MenuManager::Instance->GameOver->IsActive()) {
    runEndReported_ = true;
    GameServiceManager::UnlockAchievement(firstRunKey);
  }
  // The run-end check has to stand above this return, which lets only a playing run through.
  if (gm->State != GameState::Playing) return;
  if (const TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance();
      tracker && tracker->IsTrackingTime())
    for (size_t i = 0; i < survivalGoals.size(); ++i)
      if (!survivalReported_[i] && tracker->GetCurrentSessionTime() >= survivalGoals[i].seconds) {
        survivalReported_[i] = true;
        GameServiceManager::UnlockAchievement(survivalGoals[i].key);
      }
  if (!waveReported_ && SpawnItemManager::Instance &&
      SpawnItemManager::Instance->CurentWave() >= waveGoal) {
    waveReported_ = true;
    GameServiceManager::UnlockAchievement(waveGoalKey);
  }
}
