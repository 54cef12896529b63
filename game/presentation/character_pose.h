// CharacterPose: how the character shows its animation parameters on its sprite, for the
// platform to draw as set. It faces where it runs and greys out when dead, and picks its pose
// from art named after its picture:
//   <picture>_dead   while "isDead"
//   <picture>_throw  while "isThrowing", and for a moment after its Player let go of its item
//                    alive (the Player sets and clears "isThrowing" in one step)
//   <picture>_run1 / <picture>_run2   alternating while "isRunning", half a "run" clip each
//                    (0.25 s without one), on the Animator's PlayTime (so a boost runs faster)
// else the picture itself (a pose whose art is missing draws the picture too). A running
// character whose Animator runs faster than 1 (a speed boost) trails "boost_trail", pulsing.
#pragma once

#include <string>

#include "engine/core.h"

class Animator;
class Player;
class SpriteView;
struct Picture;

class CharacterPose : public Component {
 public:
  static constexpr float kThrowPoseSeconds = 0.3f;
  static constexpr const char* kBoostStreak = "boost_trail";

  Animator* anim = nullptr;
  SpriteView* sprite = nullptr;
  Player* player = nullptr;  // null: no throw pose after letting go

  void OnFrame() override;

 private:
  // The pose names of `picture`, made when the sprite's picture changes.
  void NamePoses(const Picture& picture);
  void Show(const std::string& pose);

  const Picture* named_ = nullptr;
  std::string dead_, thrown_, run1_, run2_;
  bool wasHolding_ = false;
  double throwUntil_ = -1;  // unscaled time
};
