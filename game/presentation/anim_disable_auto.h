// AnimDisableAuto: for short-lived effects that are switched on again and again. Each showing
// gets a random size (and picture), and ends after its animation clip has played.
#pragma once

#include <string>
#include <vector>

#include "engine/core.h"

class Animator;
class SpriteView;
struct Picture;

class AnimDisableAuto : public Component {
 public:
  Animator* anim = nullptr;
  std::string clipName = "clipTrigger";
  Vec2 minScale{0.5f, 0.5f};
  Vec2 maxScale{1, 1};
  std::vector<const Picture*> RandomSprite;
  SpriteView* SpriteRandom = nullptr;
  Vec3 oriSize{1, 1, 1};

  void OnCreate() override;
  void OnEnable() override;

 private:
  void SwitchOff();
};
