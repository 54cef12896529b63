// SpeedItem: a pick-up that boosts the character's speed at once.
#pragma once

#include "engine/core.h"
#include "game/core/i_listener.h"

struct SoundClip;

class SpeedItem : public Component, public IListener {
 public:
  float mulSpeed = 2;
  float time = 3;
  const Template* fx = nullptr;  // pick-up effect from the pool
  const SoundClip* sound = nullptr;

  void IOnNextLevel() override;

  void OnStart() override;
  void OnContactBegin(Collider& other) override;

 private:
  void ShowFX();
};
