// FadeEffect: the focus overlay that closes in on the character at a death and opens again on
// a continue.
#pragma once

#include "engine/core.h"
#include "engine/world.h"
#include "game/core/i_listener.h"

class FadeEffect : public Component, public IListener {
 public:
  static inline PerWorld<FadeEffect*> Instance;

  SceneObject* fadeObj = nullptr;
  Vec2 offset{0, 0};
  float fadeTime = 1;
  float fadeOutSize = 12;
  SceneObject* target = nullptr;
  float currentSize = 12;
  float targetSize = 12;
  bool isFacingRight = false;

  void FocusTarget(SceneObject* _target, float _radiusSize, float _fadeTime, bool _isFacingRight);

  void IOnRespawn() override;

  void OnCreate() override;
  void OnDestroy() override;

 private:
  Routine FocusCo();
  Ref<SceneObject> targetRef_;  // `target`, read as null once it is destroyed
};
