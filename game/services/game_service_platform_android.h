// GameServicePlatformAndroid: the backend over the platform game-services SDK (GamesSdk).
// Constructing one switches the SDK's debug log off and activates it. Callbacks hold no
// reference to the backend, so the manager may replace it while requests are in flight.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "game/services/game_services_sdk.h"
#include "game/services/i_game_service_platform.h"

namespace GameServices {

class GameServicePlatformAndroid : public IGameServicePlatform {
 public:
  static constexpr GamesSdk::DataSource CloudDataSource = GamesSdk::DataSource::ReadCacheOrNetwork;
  static constexpr GamesSdk::ConflictResolutionStrategy ConflictStrategy =
      GamesSdk::ConflictResolutionStrategy::UseLongestPlaytime;

  GameServicePlatformAndroid();

  // The SDK has been activated by this backend (false when no SDK is installed).
  bool initialized = false;

  bool IsAuthenticated() const override;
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

  // The description a commit writes: "Saved at " and the local short date and short time.
  static std::string SaveDescription(const std::tm& localTime);
  static std::string SaveDescriptionNow();
  // SaveDescription(localTime) into `out`'s own storage: no allocation once it has room (in
  // the classic locale, which the game keeps; any other goes through a stream).
  static void SaveDescriptionInto(const std::tm& localTime, std::string& out);

 private:
  std::shared_ptr<GamesSdk::ISdk> sdk_;
  void Activate();
};

}  // namespace GameServices
