// TimeLeaderboardManager: measures how long the player survives a run, keeps the longest run
// on the device and reports every new record to the best-time leaderboard in milliseconds.
// One lives for the whole game (one per world).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core.h"
#include "engine/world.h"
#include "game/services/game_service_ids.h"

class TimeLeaderboardManager : public Component {
 public:
  static constexpr const char* BEST_TIME_KEY = "BestTimeSeconds";
  // Raised after a new record has been stored, with the record in whole seconds.
  static inline PerWorld<Event<int32_t>> OnNewBestTime;

  // Leaderboard Configuration
  std::string timeLeaderboardKey = GameServiceIds::leaderboard_best_time_ever;
  float currentSessionTime = 0;

  static TimeLeaderboardManager* Instance() { return instance; }

  void StartTimeTracking();
  void PauseTimeTracking();
  void ResumeTimeTracking();
  void ResetTimeTracking();
  void StopTimeTracking();
  float GetCurrentSessionTime() const { return currentSessionTime; }
  float GetBestTime() const;
  float GetBestTimeSeconds() const { return GetBestTime(); }
  void ShowTimeLeaderboard();
  bool IsTrackingTime() const { return isTrackingTime; }
  bool IsPaused() const { return isPaused; }

  // "mm:ss" (minutes not capped).
  static std::string FormatTimeSimple(float seconds);
  // "hh:mm:ss.mmm" (hours not capped).
  static std::string FormatTime(float seconds);
  // Nearest integer, a tie going to the even one (12.5 -> 12, 13.5 -> 14), clamped to the
  // 32-bit range.
  static int32_t RoundToEven(float value);

  TimeLeaderboardManager();
  void OnCreate() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void CheckAndReportBestTime(float newTimeSeconds);
  void ReportTimeToLeaderboard(int64_t timeMilliseconds);
  static inline PerWorld<TimeLeaderboardManager*> instance;
  bool isTrackingTime = false;
  bool isPaused = false;
};
