// ItemType: the object thrown into the throw zone when a gem item is banked.
#pragma once

#include <cstdint>

#include "engine/core.h"
#include "game/core/i_listener.h"

class ItemType : public Component, public IListener {
 public:
  int32_t gems = 1;

  void IOnRespawn() override;
  void IOnNextLevel() override;

  void OnStart() override;
  void OnLeftView() override;
};
