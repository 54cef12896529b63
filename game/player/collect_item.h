// CollectItem: a gem item lying on the ground. The character carries it and banks its gems by
// throwing it into the throw zone.
#pragma once

#include <cstdint>

#include "engine/core.h"
#include "game/core/i_listener.h"

struct Picture;

class CollectItem : public Component, public IListener {
 public:
  int32_t gems = 1;
  const Picture* objSprite = nullptr;
  const Template* collectFX = nullptr;   // pick-up effect, a new copy each use
  const Template* collectObj = nullptr;  // the thrown object (an ItemType template)
  float heavy = 1.5f;

  void IOnRespawn() override;
  void IOnNextLevel() override;

  void OnStart() override;
  void OnEnable() override;
  void OnFrame() override;
  void OnContactBegin(Collider& other) override;

 private:
  void ShowCollectFX();
  bool frameStepOn_ = true;
};
