// CameraShake: jolts its target (the camera) for a few frames each time a rock lands, then puts
// it back at the play position.
#pragma once

#include "engine/core.h"
#include "engine/world.h"

struct SoundClip;

class CameraShake : public Component {
 public:
  static inline PerWorld<CameraShake*> Instance;

  const SoundClip* sound = nullptr;
  bool Shaking = false;
  float shakeDecay = 0.02f;
  float shakeIntensity = 0.3f;
  float wide = 0.2f;
  float ShakeDecay = 0;
  float ShakeIntensity = 0;
  Quat OriginalRot;
  Vec3 GamePlayOriginalPos{-0.35f, 0, -10};
  SceneObject* Target = nullptr;
  float timeShake = 1;
  float timeRate = 1;
  bool autoShake = false;  // "auto"

  void DoShakeOneTime();
  void DoShakeManually();
  void StopShake();

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  Routine RepeatCo();
  Routine repeat_;
};
