// DealDamage: kills the current character on contact while a run is playing.
#pragma once

#include "engine/core.h"

class DealDamage : public Component {
 public:
  void OnContactBegin(Collider& other) override;
};
