// TimeLeaderboardUI: shows the stored best time and the current run's time, a short notice
// after a new record, and a button that opens the best-time leaderboard. Everything it shows
// comes from the TimeLeaderboardManager; it stores nothing itself.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core.h"
#include "engine/ui.h"

class TimeLeaderboardUI : public Component {
 public:
  // UI References (set by the scene; each may be left unset)
  Label* bestTimeText = nullptr;
  Label* currentTimeText = nullptr;
  Button* showLeaderboardButton = nullptr;
  SceneObject* newBestTimeNotification = nullptr;
  // Animation
  float notificationDuration = 3;  // seconds of scaled time the notice stays up

  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  static constexpr const char* kHideCall = "HideNewBestTimeNotification";

  void UpdateBestTimeDisplay();
  void OnNewBestTime(int32_t newBestTimeSeconds);
  void ShowNewBestTimeNotification();
  void HideNewBestTimeNotification();
  void ShowLeaderboard();

  bool subscribed_ = false;
  // What the clock label was last given, for which whole second, in which label.
  std::string shown_;
  double shownSecond_ = -1;
  const Label* shownIn_ = nullptr;
};
