// ResetData: wipes every stored value and reloads the current scene (offered to the scene's
// controls; nothing in the game calls it).
#pragma once

#include "engine/core.h"

class ResetData : public Component {
 public:
  void Reset();
};
