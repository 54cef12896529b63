/*
 * Adds up frame time while a run is tracked and not paused; StopTimeTracking then compares the
 * total with the record in LocalPrefs. A longer run is stored first, then sent to the leaderboard,
 * then announced, so a subscriber that calls GetBestTime reads the new record. ResetTimeTracking
 * drops a run without comparing it. The static formatters use no state of the component.
 */
#include "game/services/time_leaderboard_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/local_prefs.h"
#include "game/services/game_service_manager.h"

namespace {

// floor(seconds) as a 32-bit count; negative or NaN times count as 0.
int32_t WholeSeconds(float seconds) {
  // Written as a negation because NaN fails every ordered comparison; a test for seconds <= 0
  // would let it through.
  if (!(seconds > 0)) return 0;
  const double whole = std::floor(static_cast<double>(seconds));
  // Compared as a double, which holds the int32_t maximum exactly; casting a value outside the
  // range would be undefined.
  if (whole >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(whole);
}

}  // namespace

TimeLeaderboardManager::TimeLeaderboardManager() = default;

void TimeLeaderboardManager::OnCreate() {
  if (instance && instance != this) {
    // A later scene brought its own; the first one stays in charge.
    Destroy(Object());
    return;
  }
  instance = this;
  KeepAcrossLoads(Object());
}

void TimeLeaderboardManager::OnDestroy() {
  // Leaves the pointer alone when the object being destroyed is a rejected duplicate.
  if (instance == this) instance = nullptr;
}

void TimeLeaderboardManager::OnFrame() {
  if (isTrackingTime && !isPaused) currentSessionTime += Time::Delta();
}

void TimeLeaderboardManager::StartTimeTracking() {
  currentSessionTime = 0;
  isTrackingTime = true;
  Log::Debug("TimeLeaderboardManager: Started tracking time");
}

void TimeLeaderboardManager::PauseTimeTracking() { isPaused = true; }

void TimeLeaderboardManager::ResumeTimeTracking() { isPaused = false; }

void TimeLeaderboardManager::ResetTimeTracking() {
  currentSessionTime = 0;
  isTrackingTime = false;
  isPaused = false;
}

void TimeLeaderboardManager::StopTimeTracking() {
  // A repeated stop, or one after a reset, ends here, so a run is compared at most once. The
  // session time itself is kept until the next start or reset.
  if (!isTrackingTime) return;
  isTrackingTime = false;
  Log::Debug("TimeLeaderboardManager: Session ended with time: {:.2f} seconds", currentSessionTime);
  CheckAndReportBestTime(currentSessionTime);
}

// 0 means that no record is stored, so the first finite run longer than 0 becomes one.
float TimeLeaderboardManager::GetBestTime() const { return LocalPrefs::GetFloat(BEST_TIME_KEY, 0); }

void TimeLeaderboardManager::ShowTimeLeaderboard() {
  GameServices::GameServiceManager::ShowLeaderboardUI(timeLeaderboardKey);
}

void TimeLeaderboardManager::CheckAndReportBestTime(float newTimeSeconds) {
  const float best = GetBestTime();
  // Infinity would pass the test below and, once stored, no later run could beat it.
  if (!std::isfinite(newTimeSeconds)) {
    Log::Warning("TimeLeaderboardManager: a run time of {} is no time; it is not kept",
                 newTimeSeconds);
    return;
  }
  // Equalling the record is not enough: nothing is stored, reported or raised.
  if (!(newTimeSeconds > best)) {
    Log::Debug("TimeLeaderboardManager: Time {:.2f}s didn't beat best time of {:.2f}s",
               newTimeSeconds, best);
    return;
  }
  LocalPrefs::SetFloat(BEST_TIME_KEY, newTimeSeconds);
  LocalPrefs::Flush();
  Log::Info("TimeLeaderboardManager: New best time! {:.2f} seconds (previous: {:.2f} seconds)",
            newTimeSeconds, best);

  // Milliseconds in single precision, as the leaderboard has always received them.
  const float milliseconds = newTimeSeconds * 1000.0f;
  // A run of 12.3456 s becomes 12346 ms. RoundToEven caps the count at the 32-bit maximum, about
  // 24.8 days, before it is widened.
  ReportTimeToLeaderboard(static_cast<int64_t>(RoundToEven(milliseconds)));
  // Announced without waiting for the service's answer.
  if (OnNewBestTime->HasSubscribers()) OnNewBestTime->Raise(RoundToEven(newTimeSeconds));
}

void TimeLeaderboardManager::ReportTimeToLeaderboard(int64_t timeMilliseconds) {
  // The answer only logs, so it needs nothing of this component (which may be gone by then).
  GameServices::GameServiceManager::ReportScore(
      timeLeaderboardKey, timeMilliseconds, [timeMilliseconds](bool ok) {
        if (ok)
          Log::Info("TimeLeaderboardManager: Reported best time of {} ms to the leaderboard",
                    timeMilliseconds);
        else
          Log::Info(
              "TimeLeaderboardManager: Best time of {} ms was not reported to the leaderboard",
              timeMilliseconds);
      });
}

int32_t TimeLeaderboardManager::RoundToEven(float value) {
  if (std::isnan(value)) return 0;
  const double v = value;
  const double floor = std::floor(v);
  const double diff = v - floor;
  double rounded = floor;
  // 2.5 has floor 2, which is even, so it stays 2; 3.5 has floor 3 and goes to 4. The test is for
  // nonzero because fmod keeps the sign: -2.5 has floor -3, fmod gives -1, and the result is -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0)) rounded = floor + 1;
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

std::string TimeLeaderboardManager::FormatTimeSimple(float seconds) {
  const int32_t whole = WholeSeconds(seconds);
  // 3725 s gives 62:05, as the minutes run past 59.
  return fmt::format("{:02d}:{:02d}", whole / 60, whole % 60);
}

std::string TimeLeaderboardManager::FormatTime(float seconds) {
  int32_t whole = WholeSeconds(seconds);
  const float fraction = seconds > 0 ? seconds - static_cast<float>(whole) : 0.0f;
  int32_t milliseconds = RoundToEven(fraction * 1000.0f);
  if (milliseconds >= 1000 && whole < std::numeric_limits<int32_t>::max()) {
    // 59.9996 s is 00:01:00.000, not 00:00:59.1000.
    milliseconds -= 1000;
    ++whole;
  }
  // When the whole seconds were capped, the leftover fraction can be huge; the clamp keeps the
  // field to three digits.
  milliseconds = std::min(std::max(milliseconds, 0), 999);
  // 3725.5 s gives 01:02:05.500.
  return fmt::format("{:02d}:{:02d}:{:02d}.{:03d}", whole / 3600, (whole / 60) % 60, whole % 60,
                     milliseconds);
}
