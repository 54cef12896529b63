// FocusPause: a run in play pauses when the app goes to the background (a phone game sent
// away, a window that loses its player), through the menu's pause as the pause button does.
// Coming back leaves it paused until the player resumes.
#pragma once

#include "engine/core.h"

class MenuManager;

class FocusPause : public Component {
 public:
  MenuManager* menu = nullptr;

  void OnEnable() override;
  void OnDisable() override;
};
