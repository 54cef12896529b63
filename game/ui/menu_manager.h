// MenuManager: owns the screen panels of the game scene and the route between them, holds the
// operations the menu buttons call, and drives the run timer and the best-time tracker.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core.h"
#include "engine/world.h"
#include "game/core/i_listener.h"

class Label;
class TimerUI;
class UiImage;
struct Picture;

class MenuManager : public Component, public IListener {
 public:
  static inline PerWorld<MenuManager*> Instance;

  SceneObject* Controller = nullptr;
  SceneObject* StartUI = nullptr;
  SceneObject* UI = nullptr;
  SceneObject* GameOver = nullptr;
  SceneObject* Pause = nullptr;
  SceneObject* Continue = nullptr;
  SceneObject* ActionUI = nullptr;
  SceneObject* Shop = nullptr;
  SceneObject* OravoAds = nullptr;
  Label* gemsTxt = nullptr;
  TimerUI* timerUI = nullptr;
  std::vector<UiImage*> Music;
  std::vector<UiImage*> Sound;
  // Marks laid over each toggle, shown while its setting is off.
  std::vector<SceneObject*> musicOffMarks;
  std::vector<SceneObject*> soundOffMarks;
  Color colorOn{1, 1, 1, 1};
  Color colorOff{0, 0, 1, 1};
  UiImage* headImg = nullptr;
  std::vector<const Picture*> headImages;
  Label* waveTxt = nullptr;
  // Game-over panel, each may be unset: the whole run's time (the HUD clock at the last death),
  // and a note shown after a continue, when the time a best time counts is the shorter one.
  Label* runTimeTxt = nullptr;
  SceneObject* firstLifeNote = nullptr;

  void Play();
  void PauseGame();
  void Restart();
  void Home();
  void ShowShop();
  void CloseShop();
  void TurnMusic();
  void TurnSound();
  void ShowTimeLeaderboard();
  void ShowStartUI();
  void ShowUI();
  void AskContinue();
  void ShowGameoverPanel();
  void UpdateHeadImage(int pos);

  void IGameOver() override;
  void IOnRespawn() override;
  void IOnNextLevel() override;

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void DisableAll();
  void CheckSoundMusic();
  Routine FirstFrameCo();
  // What the HUD labels show, so they are only rewritten when the value changes.
  float runTimeAtDeath_ = 0;
  int32_t shownGems_ = -1;
  int32_t shownWave_ = -1;
  // The start-up routine has resumed (listeners gathered); a Play pressed before waits for it.
  bool startedUp_ = false;
  bool playPressedEarly_ = false;
};
