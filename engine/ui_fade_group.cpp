#include "engine/ui_fade_group.h"

#include "engine/math.h"
#include "engine/scene_object.h"

namespace {

// Calls fn(group) for every enabled group on `o` and its ancestors; stops when fn returns false.
template <class Fn>
bool AllGroups(const SceneObject& o, Fn&& fn) {
  for (const SceneObject* at = &o; at; at = at->Parent())
    for (const auto& c : at->Components())
      if (const auto* g = dynamic_cast<const FadeGroup*>(c.get()); g && g->IsEnabled())
        if (!fn(*g)) return false;
  return true;
}

}  // namespace

float FadeGroup::AlphaAt(const SceneObject& o) {
  float a = 1;
  AllGroups(o, [&a](const FadeGroup& g) {
    a *= Clamp01(g.alpha);
    return true;
  });
  return a;
}

float FadeGroup::EffectiveAlpha() const {
  if (IsEnabled()) return AlphaAt(Object());
  // A disabled group does not count below, but its own reading still includes itself.
  return Clamp01(alpha) * AlphaAt(Object());
}

bool FadeGroup::AllowsInput(const SceneObject& o) {
  return AllGroups(o, [](const FadeGroup& g) { return g.blocksInput; });
}

bool FadeGroup::AllowsInteraction(const SceneObject& o) {
  return AllGroups(o, [](const FadeGroup& g) { return g.interactable; });
}
