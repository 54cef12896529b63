// GameServiceManager: the game's one entry point to the platform's game service — sign-in,
// achievements with once-only rewards, leaderboards and a cloud save slot. A static facade.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/event.h"

namespace GameServices {

struct AchievementRewardInfo {
  std::string achievementKey;
  std::string rewardId;
  int32_t quantity = 0;
};

class GameServiceManager {
 public:
  static inline Event<AchievementRewardInfo> OnAchievementRewardGranted;

  static bool IsAuthenticated();
  static void Initialize(std::function<void(bool)> onComplete, bool useSavedGame,
                         bool useAchievements);
  static void UnlockAchievement(const std::string& achievementKey);
  static void RevealAchievement(const std::string& achievementKey);
  static void IncrementAchievement(const std::string& achievementKey, int32_t steps);
  static void ShowAchievementsUI();
  static void ReportScore(const std::string& leaderboardKey, int64_t score,
                          std::function<void(bool)> callback);
  // An empty key opens the list of every leaderboard.
  static void ShowLeaderboardUI(const std::string& leaderboardKey);
  static void SaveGameData(const std::string& saveName, const std::string& jsonData);
  static void LoadGameData(const std::string& saveName,
                           std::function<void(bool, const std::string*)> callback);
};

}  // namespace GameServices
