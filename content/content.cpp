/*
 * Registers sounds, templates and the two scenes for the current world, and separately declares
 * what kind of value each stored preference key holds. Scenes are registered as builder functions,
 * after the content they draw on.
 */
#include "content/content.h"

#include "engine/local_prefs.h"
#include "engine/world.h"
#include "game/ads/daily_ad_limit_manager.h"
#include "game/core/global_value.h"
#include "game/services/achievement_rewards.h"
#include "game/services/game_service_manager.h"
#include "game/services/time_leaderboard_manager.h"

void RegisterContent(bool synthesiseSounds) {
  // Once per world: each has its own templates, scenes and sounds.
  struct Registered {
    bool done = false;
  };
  // Must stay a reference: a copy would leave the world's own flag false, and the next call would
  // register everything again.
  bool& registered = World::Current().Get<Registered>().done;
  if (registered) return;
  registered = true;
  RegisterSounds(synthesiseSounds);
  RegisterWorldContent();
  RegisterPresentationContent();
  RegisterUiContent();
  Scenes::Register("boot", 0, BuildBootScene);
  Scenes::Register("demo", 1, BuildDemoScene);
}

void DeclareStoredKeys() {
  using Rule = LocalPrefs::Rule;
  GlobalValue::DeclareStoredKeys();
  LocalPrefs::DeclareKey(DailyAdLimitManager::DAILY_AD_COUNT_KEY, Rule::Count);
  LocalPrefs::DeclareKey(DailyAdLimitManager::LAST_DATE_KEY, Rule::String);
  LocalPrefs::DeclareKey(TimeLeaderboardManager::BEST_TIME_KEY, Rule::Time);
  LocalPrefs::DeclareKey(GameServices::GameServiceManager::kCloudSaveName, Rule::String);
  LocalPrefs::DeclareKey(AchievementRewards::PAID_KEY, Rule::String);
}
