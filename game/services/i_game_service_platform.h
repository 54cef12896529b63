// IGameServicePlatform: the one interface through which the game services manager speaks to a
// platform's game service. Every operation returns at once; results come later through the
// callbacks, on the game-loop thread. IDs are the platform's own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace GameServices {

// A loaded save: no value when there is none (or the load failed).
using LoadCloudCallback = std::function<void(bool success, const std::optional<std::string>& data)>;

class IGameServicePlatform {
 public:
  virtual ~IGameServicePlatform() = default;

  virtual bool IsAuthenticated() const = 0;
  // `callback` is required; it gets true when sign-in succeeded.
  virtual void Authenticate(std::function<void(bool)> callback) = 0;
  virtual void UnlockAchievement(const std::string& platformAchievementId) = 0;
  virtual void RevealAchievement(const std::string& platformAchievementId) = 0;
  virtual void IncrementAchievement(const std::string& platformAchievementId, int32_t steps) = 0;
  virtual void ShowAchievementsUI() = 0;
  // `callback` may be empty.
  virtual void ReportScore(const std::string& platformLeaderboardId, int64_t score,
                           std::function<void(bool)> callback) = 0;
  // An empty ID shows the list of every leaderboard.
  virtual void ShowLeaderboardUI(const std::string& platformLeaderboardId) = 0;
  // `callback` may be empty.
  virtual void SaveCloud(const std::string& saveName, const std::string& data,
                         std::function<void(bool)> callback) = 0;
  // `callback` is required.
  virtual void LoadCloud(const std::string& saveName, LoadCloudCallback callback) = 0;
};

}  // namespace GameServices
