// FadeInOutEffect: a full-screen coloured flash that fades in, holds and fades out.
#pragma once

#include "engine/core.h"
#include "engine/world.h"

class SpriteView;

class FadeInOutEffect : public Component {
 public:
  static inline PerWorld<FadeInOutEffect*> Instance;

  SpriteView* image = nullptr;
  float timeShow = 1;
  float timeHold = 1;
  float timeHide = 1;
  Color color;

  void Work(Color _color, float _timeShow, float _timeHold, float _timeHide);

  void OnCreate() override;
  void OnDestroy() override;

 private:
  Routine FlashCo(Color c, float show, float hold, float hide);
};
