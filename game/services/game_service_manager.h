// GameServiceManager: the game's one entry point to the platform's game service — sign-in,
// achievements with once-only rewards, leaderboards and a cloud save slot. A static facade that
// maps the game's keys to platform IDs through two configuration resources and hands every
// platform call to the installed backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/world.h"
#include "game/services/achievement_reward_info.h"
#include "game/services/achievements_config.h"
#include "game/services/cloud_save_data.h"
#include "game/services/game_services_sdk.h"
#include "game/services/i_game_service_platform.h"
#include "game/services/leaderboards_config.h"

namespace GameServices {

class GameServiceManager {
 public:
  using CloudSaveData = GameServices::CloudSaveData;
  // The cloud save that holds the claimed achievement rewards.
  static constexpr const char* kCloudSaveName = "GameSaveData";

  // Other code may set these before Initialize; none until loaded.
  static inline PerWorld<std::optional<AchievementsConfig>> AchievementsConfigAsset;
  static inline PerWorld<std::optional<LeaderboardsConfig>> LeaderboardsConfigAsset;
  // Raised once per granted reward.
  static inline PerWorld<Event<const AchievementRewardInfo&>> OnAchievementRewardGranted;

  // Installs a new backend, then asks it.
  static bool IsAuthenticated();
  // Signs in; after a successful sign-in restores the claimed rewards from the cloud save
  // (useSavedGame) and checks the player's achievement list for rewards (useAchievements).
  // `onComplete` may be empty.
  static void Initialize(std::function<void(bool)> onComplete, bool useSavedGame,
                         bool useAchievements);
  static void UnlockAchievement(const std::string& achievementKey);
  static void RevealAchievement(const std::string& achievementKey);
  static void IncrementAchievement(const std::string& achievementKey, int32_t steps);
  static void ShowAchievementsUI();
  // Signs in first when needed. `callback` (may be empty) gets the service's answer, or false
  // when the key is not configured.
  static void ReportScore(const std::string& leaderboardKey, int64_t score,
                          std::function<void(bool)> callback);
  // An empty key opens the list of every leaderboard.
  static void ShowLeaderboardUI(const std::string& leaderboardKey);
  // Writes the local copy at once, then the cloud save.
  static void SaveGameData(const std::string& saveName, const std::string& jsonData);
  // The cloud save, else the local copy; (false, null) when neither exists.
  static void LoadGameData(const std::string& saveName,
                           std::function<void(bool, const std::string*)> callback);

  // --- backend selection: what "install a new backend" constructs. The default builds a
  // GameServicePlatformAndroid; an empty factory restores it.
  using BackendFactory = std::function<std::shared_ptr<IGameServicePlatform>()>;
  static void SetBackendFactory(BackendFactory factory);
  // The installed backend, or null.
  static IGameServicePlatform* Platform();

  // --- read-outs
  // Claimed reward keys in the order they were claimed.
  static std::vector<std::string> ClaimedRewardKeys();
  // Last known completion of an achievement in percent, if any.
  static std::optional<double> AchievementProgress(const std::string& achievementKey);
  // Whether reward grants are held back until a requested cloud restore has answered.
  static bool IsWaitingForCloudRestore();

  // Back to the start state: no backend, no configuration, nothing claimed, default factory,
  // no subscribers. Answers to earlier requests are ignored afterwards.
  static void ResetForTests();

 private:
  static std::shared_ptr<IGameServicePlatform> InstallBackend();
  static std::shared_ptr<IGameServicePlatform> InstalledOrNewBackend();
  static void OnCloudLoaded(bool loadSuccess, const std::optional<std::string>& savedJson);
  static void OnAchievementsLoaded(
      const std::optional<std::vector<GamesSdk::AchievementEntry>>& achievements);
  static void ReportLoadedScore(const std::shared_ptr<IGameServicePlatform>& backend,
                                const std::string& leaderboardKey, int64_t score,
                                std::function<void(bool)> callback);
  static void TryGrantAchievementReward(const AchievementDefinition* ach);
};

}  // namespace GameServices
