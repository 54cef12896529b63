/*
 * The run clock is polled in OnFrame, while the best time is drawn once in OnStart and again when
 * the manager raises OnNewBestTime. That event also shows the notice and schedules its hiding. A
 * step whose label, button, notice or manager is missing is skipped.
 */
#include "game/services/time_leaderboard_ui.h"

#include <cmath>

#include "game/services/time_leaderboard_manager.h"

void TimeLeaderboardUI::OnStart() {
  // Registered under this so that OnDestroy can remove it; the lambda holds a raw pointer and must
  // not be called after the component is gone.
  TimeLeaderboardManager::OnNewBestTime->Add(this, [this](int32_t s) { OnNewBestTime(s); });
  subscribed_ = true;
  if (showLeaderboardButton)
    showLeaderboardButton->AddListener(this, [this] { ShowLeaderboard(); });
  UpdateBestTimeDisplay();
  if (newBestTimeNotification) newBestTimeNotification->SetActive(false);
}

void TimeLeaderboardUI::OnFrame() {
  TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance();
  if (!tracker || !currentTimeText) return;
  // The clock shows whole seconds: its text is made again only when they change (or when
  // someone else wrote the label), not every frame.
  const float t = tracker->currentSessionTime;
  const double second = t > 0 ? std::floor(static_cast<double>(t)) : 0;
  // Times of 59.2 and 59.9 both give 59, so the text stays. The initial -1 matches no time, which
  // forces the first write.
  if (second == shownSecond_ && currentTimeText == shownIn_ && currentTimeText->text == shown_)
    return;
  currentTimeText->text = TimeLeaderboardManager::FormatTimeSimple(t);
  shown_ = currentTimeText->text;
  shownSecond_ = second;
  shownIn_ = currentTimeText;
}

void TimeLeaderboardUI::OnDestroy() {
  if (subscribed_) TimeLeaderboardManager::OnNewBestTime->RemoveAll(this);
  if (showLeaderboardButton) showLeaderboardButton->RemoveListener(this);
}

void TimeLeaderboardUI::UpdateBestTimeDisplay() {
  TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance();
  if (!bestTimeText || !tracker) return;
  const float best = tracker->GetBestTime();
  // With no record the stored time reads as 0 and shows as dashes, not as 00:00.
  bestTimeText->text = best > 0 ? TimeLeaderboardManager::FormatTimeSimple(best) : "--:--";
}

// The event's rounded seconds are ignored and the stored time is read again: 59.7 is raised as 60,
// but the label cuts it to 00:59.
void TimeLeaderboardUI::OnNewBestTime(int32_t) {
  UpdateBestTimeDisplay();
  ShowNewBestTimeNotification();
}

void TimeLeaderboardUI::ShowNewBestTimeNotification() {
  if (!newBestTimeNotification) return;
  newBestTimeNotification->SetActive(true);
  // A second record keeps the notice up for the full time counted from it.
  CancelCall(kHideCall);
  CallLater(kHideCall, notificationDuration, [this] { HideNewBestTimeNotification(); });
}

void TimeLeaderboardUI::HideNewBestTimeNotification() {
  if (newBestTimeNotification) newBestTimeNotification->SetActive(false);
}

void TimeLeaderboardUI::ShowLeaderboard() {
  if (TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance())
    tracker->ShowTimeLeaderboard();
}
