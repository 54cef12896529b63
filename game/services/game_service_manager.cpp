// Placeholder bodies until the game services land.
#include "game/services/game_service_manager.h"

namespace GameServices {
bool GameServiceManager::IsAuthenticated() { return false; }
void GameServiceManager::Initialize(std::function<void(bool)> onComplete, bool, bool) {
  if (onComplete) onComplete(false);
}
void GameServiceManager::UnlockAchievement(const std::string&) {}
void GameServiceManager::RevealAchievement(const std::string&) {}
void GameServiceManager::IncrementAchievement(const std::string&, int32_t) {}
void GameServiceManager::ShowAchievementsUI() {}
void GameServiceManager::ReportScore(const std::string&, int64_t, std::function<void(bool)> cb) {
  if (cb) cb(false);
}
void GameServiceManager::ShowLeaderboardUI(const std::string&) {}
void GameServiceManager::SaveGameData(const std::string&, const std::string&) {}
void GameServiceManager::LoadGameData(const std::string&,
                                      std::function<void(bool, const std::string*)> cb) {
  if (cb) cb(false, nullptr);
}
}  // namespace GameServices
