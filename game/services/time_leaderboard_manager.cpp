// Placeholder bodies until the best-time tracker lands.
#include "game/services/time_leaderboard_manager.h"

TimeLeaderboardManager::TimeLeaderboardManager() = default;
void TimeLeaderboardManager::StartTimeTracking() {}
void TimeLeaderboardManager::PauseTimeTracking() {}
void TimeLeaderboardManager::ResumeTimeTracking() {}
void TimeLeaderboardManager::ResetTimeTracking() {}
void TimeLeaderboardManager::StopTimeTracking() {}
float TimeLeaderboardManager::GetBestTime() const { return 0; }
void TimeLeaderboardManager::ShowTimeLeaderboard() {}
std::string TimeLeaderboardManager::FormatTimeSimple(float) { return "00:00"; }
std::string TimeLeaderboardManager::FormatTime(float) { return "00:00:00.000"; }
void TimeLeaderboardManager::OnCreate() {
  if (!instance) instance = this;
}
void TimeLeaderboardManager::OnFrame() {}
void TimeLeaderboardManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}
void TimeLeaderboardManager::CheckAndReportBestTime(float) {}
void TimeLeaderboardManager::ReportTimeToLeaderboard(int64_t) {}
