// AchievementNotice: a banner that shows each achievement reward as it is paid, one after
// another, for a few seconds of real time (it stays readable through a pause or slow motion).
#pragma once

#include <string>

#include "engine/core.h"
#include "game/services/achievement_rewards.h"

class Label;

class AchievementNotice : public Component {
 public:
  SceneObject* panel = nullptr;  // switched on while a notice shows
  Label* text = nullptr;
  float showSeconds = 3.5f;

  AchievementNotice();
  void OnStart() override;
  void OnFrame() override;

 private:
  float shownFor_ = -1;  // real seconds the current notice has shown, -1 for none
  // The notice taken and its line, kept with room: a notice in play allocates nothing.
  AchievementRewards::Notice notice_;
  std::string line_;
};
