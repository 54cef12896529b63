// ShieldItem: a pick-up that raises the character's shield at once.
#pragma once

#include "engine/core.h"
#include "game/core/i_listener.h"

struct SoundClip;

class ShieldItem : public Component, public IListener {
 public:
  float time = 5;
  const Template* fx = nullptr;  // pick-up effect from the pool
  const SoundClip* sound = nullptr;

  void IOnNextLevel() override;

  void OnStart() override;
  void OnContactBegin(Collider& other) override;

 private:
  void ShowFX();
};
