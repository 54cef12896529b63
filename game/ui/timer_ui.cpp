/*
 * Advances currentTime by the frame time while the clock is running and not paused, then refreshes
 * the label and the fill image and reports the new value. startTime is both the value a reset
 * returns to and the full length the fill is measured against. A count-down that reaches zero
 * stops itself and sets off its completion effects before that frame's display update.
 * SetTimerDuration and AddTime change the time without touching the running or paused state.
 */
#include "game/ui/timer_ui.h"

#include <cmath>
#include <cstdlib>

#include "engine/ui_image.h"
#include "engine/ui_label.h"
#include "game/core/game_manager.h"
#include "game/presentation/sound_manager.h"
#include "game/ui/menu_manager.h"

namespace {
// At least two digits, the sign in front: 5 -> "05", -5 -> "-05".
std::string Pad2(long long v) {
  // The sign is dropped before padding because it would count towards the width: -5 would come out
  // as "-5".
  const std::string digits = fmt::format("{:02d}", std::llabs(v));
  return v < 0 ? "-" + digits : digits;
}
}  // namespace

std::string TimerUI::FormatClock(float seconds, bool minutesSeconds) {
  if (minutesSeconds) {
    // 125 s splits into 2 whole minutes and a remainder of 5, shown as "02:05".
    const long long minutes = static_cast<long long>(std::floor(seconds / 60.0f));
    const long long secs = static_cast<long long>(std::floor(std::fmod(seconds, 60.0f)));
    return Pad2(minutes) + ":" + Pad2(secs);
  }
  const float whole = std::ceil(seconds);
  return fmt::format("{}", whole == 0 ? 0.0f : whole);  // no "-0"
}

void TimerUI::OnCreate() {
  // A live timer keeps its place and the newcomer destroys itself; one already destroyed gives
  // way.
  if (Instance && Instance != this && !Instance->Object().IsDestroyed()) {
    Destroy(Object());
    return;
  }
  Instance = this;
}

void TimerUI::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void TimerUI::OnStart() {
  if (Instance != this) return;  // a second timer, on its way out
  InitializeTimer();
  if (autoStart) {
    isRunning = true;
    isPaused = false;
  }
}

void TimerUI::OnFrame() {
  if (isRunning && !isPaused) UpdateTimer();
}

void TimerUI::InitializeTimer() {
  currentTime = startTime;
  UpdateTimerDisplay();
  UpdateTimerFill();
  if (timerPanel) timerPanel->SetActive(true);
}

void TimerUI::StartTimer() {
  isRunning = true;
  isPaused = false;
}

// The time is kept, so StartTimer goes on from here; ResetTimer is the one that rewinds.
void TimerUI::StopTimer() {
  isRunning = false;
  isPaused = false;
}

void TimerUI::PauseTimer() { isPaused = true; }

void TimerUI::ResumeTimer() { isPaused = false; }

void TimerUI::ResetTimer() {
  isRunning = false;
  isPaused = false;
  currentTime = startTime;
  UpdateTimerDisplay();
  UpdateTimerFill();
}

void TimerUI::SetTimerDuration(float duration) {
  startTime = duration;
  currentTime = duration;
  UpdateTimerDisplay();
  UpdateTimerFill();
}

void TimerUI::AddTime(float timeToAdd) {
  currentTime += timeToAdd;
  UpdateTimerDisplay();
  UpdateTimerFill();
}

float TimerUI::GetRemainingTime() const {
  return countDown ? currentTime : startTime - currentTime;
}

float TimerUI::GetProgressPercentage() const {
  const float p = currentTime / startTime * 100.0f;
  // Only counting up is capped: a count-down of 60 s extended to 90 s reads 150.
  return countDown || p < 100.0f ? p : 100.0f;
}

void TimerUI::ShowTimer(bool show) {
  if (timerPanel)
    timerPanel->SetActive(show);
  else if (timerText)
    timerText->Object().SetActive(show);
}

void TimerUI::UpdateTimer() {
  const float dt = Time::Delta();
  if (countDown) {
    currentTime -= dt;
    // Written as a negation so that a NaN time also ends the count-down.
    if (!(currentTime > 0)) {
      currentTime = 0;
      TimerComplete();
    }
  } else {
    currentTime += dt;
  }
  UpdateTimerDisplay();
  UpdateTimerFill();
  // On the last frame this comes after OnTimerComplete and passes whatever time that callback
  // left.
  if (OnTimerUpdate) OnTimerUpdate(currentTime);
}

void TimerUI::UpdateTimerDisplay() {
  if (!timerText) return;
  // Only a changed value is written, so a running clock allocates once a second at most.
  std::string text = FormatClock(currentTime, showMinutesSeconds);
  if (timerText->text != text) timerText->text = std::move(text);
}

void TimerUI::UpdateTimerFill() {
  if (!timerFillImage) return;
  const float ratio = currentTime / startTime;
  float fill = countDown || ratio < 1.0f ? ratio : 1.0f;
  if (!std::isfinite(fill)) fill = 1;  // a start time of 0 shows a full image, never NaN
  timerFillImage->fillAmount = fill;
}

void TimerUI::TimerComplete() {
  // Cleared before the callbacks, so a handler that restarts the timer leaves it running.
  isRunning = false;
  if (SoundManager::Instance) SoundManager::PlaySfx(SoundManager::Instance->soundWave);
  if (pauseGameOnTimeUp && GameManager::Instance) GameManager::Instance->Pause();
  if (showGameOverOnTimeUp && MenuManager::Instance) MenuManager::Instance->ShowGameoverPanel();
  if (OnTimerComplete) OnTimerComplete();
  Log::Debug("Timer Complete!");
}
