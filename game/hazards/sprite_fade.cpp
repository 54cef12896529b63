/*
 * Blends from the colour found when the routine begins and finishes exactly on the target.
 */
#include "game/hazards/sprite_fade.h"

#include "engine/sprite_view.h"

namespace {
Color LerpColor(Color a, Color b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
}  // namespace

Routine FadeSprite(SpriteView* sprite, Color target, float duration) {
  if (!sprite) co_return;
  const Ref<SpriteView> ref(sprite);
  const Color from = sprite->color;
  float elapsed = 0;
  while (elapsed < duration) {
    co_await NextFrame();
    // Fetched again after each wait, since the sprite may be gone by then.
    SpriteView* s = ref.Get();
    if (!s) co_return;
    elapsed += Time::Delta();
    s->color = LerpColor(from, target, Clamp01(elapsed / duration));
  }
  // A duration of 0 skips the loop and sets the colour here.
  if (SpriteView* s = ref.Get()) s->color = target;
}
