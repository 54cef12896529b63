// Static helpers over animators.
#pragma once

#include <string_view>

class Animator;

class AnimationHelper {
 public:
  // Length of the animator's first clip with that name; 0 when it is not initialised or has none.
  static float getAnimationLength(const Animator* animator, std::string_view animName);
};
