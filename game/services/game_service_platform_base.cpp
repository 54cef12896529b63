/*
 * Each request is handled entirely inside the call: the method writes a debug line and, where it
 * was given a callback, runs it before returning, so the caller must be ready for the answer while
 * its own call is still on the stack. Achievement and screen requests end at the log line.
 * SaveCloud and LoadCloud meet in LocalPrefs, using the save name unchanged as the key, so a load
 * returns what was last saved under that name.
 */
#include "game/services/game_service_platform_base.h"

#include "engine/local_prefs.h"
#include "engine/log.h"

namespace GameServices {

void GameServicePlatformBase::Authenticate(std::function<void(bool)> callback) {
  Log::Debug("GameServicePlatformBase: No game service available on this platform.");
  // The answer agrees with IsAuthenticated, which stays false. The test is needed because calling
  // an empty std::function throws.
  if (callback) callback(false);
}

void GameServicePlatformBase::UnlockAchievement(const std::string& platformAchievementId) {
  Log::Debug("GameServicePlatformBase: Achievement " + platformAchievementId +
             " unlocked (simulated).");
}

void GameServicePlatformBase::RevealAchievement(const std::string& platformAchievementId) {
  Log::Debug("GameServicePlatformBase: Achievement " + platformAchievementId +
             " revealed (simulated).");
}

void GameServicePlatformBase::IncrementAchievement(const std::string& platformAchievementId,
                                                   int32_t steps) {
  Log::Debug("GameServicePlatformBase: Achievement {} incremented by {} (simulated).",
             platformAchievementId, steps);
}

void GameServicePlatformBase::ShowAchievementsUI() {
  Log::Debug("GameServicePlatformBase: ShowAchievementsUI (simulated).");
}

void GameServicePlatformBase::ReportScore(const std::string& platformLeaderboardId, int64_t score,
                                          std::function<void(bool)> callback) {
  Log::Debug("GameServicePlatformBase: ReportScore {} to {} (simulated).", score,
             platformLeaderboardId);
  // True although the score goes nowhere but the log, so callers follow their success path.
  if (callback) callback(true);
}

void GameServicePlatformBase::ShowLeaderboardUI(const std::string&) {
  Log::Debug("GameServicePlatformBase: ShowLeaderboardUI (simulated).");
}

void GameServicePlatformBase::SaveCloud(const std::string& saveName, const std::string& data,
                                        std::function<void(bool)> callback) {
  Log::Debug("GameServicePlatformBase: SaveCloud (simulated, using LocalPrefs).");
  LocalPrefs::SetString(saveName, data);
  LocalPrefs::Flush();
  if (callback) callback(true);
}

void GameServicePlatformBase::LoadCloud(const std::string& saveName, LoadCloudCallback callback) {
  // HasKey tells a missing save from one stored as empty text: the first answers false with no
  // value, the second true with an empty string.
  if (LocalPrefs::HasKey(saveName)) {
    const std::string text = LocalPrefs::GetString(saveName);
    Log::Debug("GameServicePlatformBase: LoadCloud found local data.");
    if (callback) callback(true, text);
  } else {
    Log::Debug("GameServicePlatformBase: LoadCloud no data found.");
    if (callback) callback(false, std::nullopt);
  }
}

}  // namespace GameServices
