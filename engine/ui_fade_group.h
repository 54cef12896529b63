// FadeGroup: opacity and input flags for a whole subtree (hiding a panel is usually alpha 0,
// interactable false, blocksInput false). Groups nest: alphas multiply and any group with a
// flag off turns it off below. A disabled FadeGroup component has no effect.
#pragma once

#include "engine/component.h"

class SceneObject;

class FadeGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;  // buttons below can be clicked
  bool blocksInput = true;   // elements below catch pointers at all (false = click-through)

  // Its own alpha times those of the enclosing groups.
  float EffectiveAlpha() const;

  // For any object: the product of the alphas of the enabled groups on it and above.
  static float AlphaAt(const SceneObject& o);
  // Whether no enabled group on `o` or above has blocksInput false.
  static bool AllowsInput(const SceneObject& o);
  // Whether no enabled group on `o` or above has interactable false.
  static bool AllowsInteraction(const SceneObject& o);
};
