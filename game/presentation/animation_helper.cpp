/*
 * Guards the clip lookup so that callers may pass a null animator.
 */
#include "game/presentation/animation_helper.h"

#include "engine/animator.h"

float AnimationHelper::getAnimationLength(const Animator* animator, std::string_view animName) {
  if (!animator || !animator->IsInitialized()) return 0;
  return animator->ClipLength(animName);
}
