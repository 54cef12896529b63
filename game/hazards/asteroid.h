// Asteroid: a falling rock or fireball. Falls straight down at `speed` and ends on its first
// contact: it kills the character, knocks an item out, or lands — shaking the camera, maybe
// leaving an item, and showing a landing effect.
#pragma once

#include "engine/core.h"

class Body;
struct SoundClip;

class Asteroid : public Component {
 public:
  float speed = 2;
  const Template* destroyFXAir = nullptr;
  const Template* destroyFXGround = nullptr;
  Body* rig = nullptr;
  const Template* forceSpawnItem = nullptr;  // "Will ingore SpawnItemManager item when use it"
  SceneObject* spawnPoint = nullptr;
  const SoundClip* soundHitGround = nullptr;
  const SoundClip* soundHitPlayer = nullptr;
  const SoundClip* soundHitItem = nullptr;

  void Spawn();

  void OnStart() override;
  void OnPhysicsStep() override;
  void OnContactBegin(Collider& other) override;

 private:
  Vec3 GetSafeSpawnPosition(Vec3 basePosition) const;
};
