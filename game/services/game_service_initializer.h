// GameServiceInitializer: starts the game services when its scene starts — sign-in, then, as
// set, the cloud-save restore and the achievement check. Its object survives scene loads, and
// every copy starts its own sign-in, so a scene should add one only when none exists.
#pragma once

#include "engine/core.h"

class GameServiceInitializer : public Component {
 public:
  bool useSavedGame = false;     // restore the claimed rewards from the cloud save
  bool useAchievements = false;  // check the player's achievement list for rewards

  void OnCreate() override;
  void OnStart() override;
};
