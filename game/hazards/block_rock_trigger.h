// BlockRockTrigger: a rock falling into its area closes the collect zone behind a block of
// rock for a while, then fades the block out and opens the zone again.
#pragma once

#include "engine/core.h"

class ParticleEmitter;
class SpriteView;

class BlockRockTrigger : public Component {
 public:
  ParticleEmitter* particleSys = nullptr;
  SpriteView* blockRock = nullptr;
  float blockTime = 3;
  bool isWorking = false;
  SceneObject* triggerCollect = nullptr;
  Color targetColor;

  void OnStart() override;
  void OnContactBegin(Collider& other) override;

 private:
  Routine BlockCo();
};
