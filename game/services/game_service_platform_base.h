// GameServicePlatformBase: the simulated backend for a platform without a game service. It
// logs what it would do, keeps cloud saves in LocalPrefs, accepts every score and is never
// signed in. (Not a base of the Android backend: both implement the interface directly.)
#pragma once

#include "game/services/i_game_service_platform.h"

namespace GameServices {

class GameServicePlatformBase : public IGameServicePlatform {
 public:
  bool IsAuthenticated() const override { return false; }
  void Authenticate(std::function<void(bool)> callback) override;
  void UnlockAchievement(const std::string& platformAchievementId) override;
  void RevealAchievement(const std::string& platformAchievementId) override;
  void IncrementAchievement(const std::string& platformAchievementId, int32_t steps) override;
  void ShowAchievementsUI() override;
  void ReportScore(const std::string& platformLeaderboardId, int64_t score,
                   std::function<void(bool)> callback) override;
  void ShowLeaderboardUI(const std::string& platformLeaderboardId) override;
  void SaveCloud(const std::string& saveName, const std::string& data,
                 std::function<void(bool)> callback) override;
  void LoadCloud(const std::string& saveName, LoadCloudCallback callback) override;
};

}  // namespace GameServices
