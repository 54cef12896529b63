// TimerUI: the HUD clock. Counts up (or down to zero) in scaled game time, shows minutes and
// seconds, drives a fill image and can end the game when a count-down runs out.
#pragma once

#include <functional>
#include <string>

#include "engine/core.h"
#include "engine/world.h"

class Label;
class UiImage;

class TimerUI : public Component {
 public:
  static inline PerWorld<TimerUI*> Instance;

  Label* timerText = nullptr;
  UiImage* timerFillImage = nullptr;
  SceneObject* timerPanel = nullptr;
  float startTime = 0;
  bool countDown = false;
  bool autoStart = false;
  bool showMinutesSeconds = true;
  bool pauseGameOnTimeUp = false;
  bool showGameOverOnTimeUp = false;
  std::function<void()> OnTimerComplete;
  std::function<void(float)> OnTimerUpdate;

  void InitializeTimer();
  void StartTimer();
  void StopTimer();
  void PauseTimer();
  void ResumeTimer();
  void ResetTimer();
  void SetTimerDuration(float duration);
  void AddTime(float timeToAdd);
  float GetCurrentTime() const { return currentTime; }
  float GetRemainingTime() const;
  bool IsRunning() const { return isRunning; }
  bool IsPaused() const { return isPaused; }
  float GetProgressPercentage() const;
  void ShowTimer(bool show);

  // "{0:00}:{1:00}" minutes and seconds, or whole seconds rounded up.
  static std::string FormatClock(float seconds, bool minutesSeconds);

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void UpdateTimer();
  void UpdateTimerDisplay();
  void UpdateTimerFill();
  void TimerComplete();
  float currentTime = 0;
  bool isRunning = false;
  bool isPaused = false;
};
