/*
 * Gives each showing a fresh random size and picture, and books a named call that switches the
 * object off once the clip's length has passed.
 */
#include "game/presentation/anim_disable_auto.h"

#include "engine/animator.h"
#include "engine/sprite_view.h"
#include "game/presentation/animation_helper.h"

namespace {
constexpr const char* kSwitchOff = "SwitchOff";
}

void AnimDisableAuto::OnCreate() { oriSize = Object().localScale; }

void AnimDisableAuto::OnEnable() {
  if (!anim) anim = GetComponent<Animator>();
  // Drops a call left over from an earlier showing, which could otherwise end this one early.
  CancelCall(kSwitchOff);
  CallLater(kSwitchOff, AnimationHelper::getAnimationLength(anim, clipName),
            [this] { SwitchOff(); });
  Object().localScale = {Random::Float(minScale.x, maxScale.x),
                         Random::Float(minScale.y, maxScale.y), oriSize.z};
  if (SpriteRandom && !RandomSprite.empty())
    SpriteRandom->picture = RandomSprite[Random::Int(0, static_cast<int>(RandomSprite.size()))];
}

void AnimDisableAuto::SwitchOff() { Object().SetActive(false); }
