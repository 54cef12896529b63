/*
 * Resizes an overlay around a followed object, from its current size to a wanted one over a given
 * time. The FocusOnCharacter cue brings its own radius and time, while a respawn opens back to
 * fadeOutSize in one second. Both go through FocusTarget, which stores the goal and starts the
 * routine that moves the overlay frame by frame.
 */
#include "game/presentation/fade_effect.h"

#include "game/core/cues.h"
#include "game/core/game_manager.h"
#include "game/player/player.h"

void FadeEffect::OnCreate() {
  Instance = this;
  Cues::Answer(Cues::FocusOnCharacter, [](float radius, float seconds) {
    ::Player* player = GameManager::Instance ? GameManager::Instance->Player : nullptr;
    if (Instance && player)
      Instance->FocusTarget(&player->Object(), radius, seconds, player->isFacingRight());
  });
  currentSize = fadeOutSize;
}

void FadeEffect::OnDestroy() {
  // If a later instance has taken over, its cue answer must stay in place.
  if (Instance != this) return;
  Instance = nullptr;
  Cues::Withdraw(Cues::FocusOnCharacter);
}

void FadeEffect::FocusTarget(SceneObject* _target, float _radiusSize, float _fadeTime,
                             bool _isFacingRight) {
  target = _target;
  targetRef_.Set(_target);
  targetSize = _radiusSize;
  fadeTime = _fadeTime;
  isFacingRight = _isFacingRight;
  StartRoutine(FocusCo());
}

void FadeEffect::IOnRespawn() {
  ::Player* player = GameManager::Instance ? GameManager::Instance->Player : nullptr;
  if (!player) return;
  FocusTarget(&player->Object(), fadeOutSize, 1, player->isFacingRight());
}

Routine FadeEffect::FocusCo() {
  float elapsed = 0;
  while (elapsed < fadeTime) {
    elapsed += Time::Delta();
    const float t = Clamp01(elapsed / fadeTime);
    // This routine leaves currentSize alone until its loop ends, so the blend is linear: from 12
    // to 2, halfway gives 7.
    const float size = currentSize + (targetSize - currentSize) * t;
    if (fadeObj) {
      fadeObj->localScale = {size, size, size};
      // The character may be replaced mid-change; the overlay then stays where it last was.
      if (SceneObject* t0 = targetRef_.Get()) {
        const Vec3 p = t0->Position();
        const float dx = isFacingRight ? offset.x : -offset.x;
        fadeObj->SetPosition({p.x + dx, p.y + offset.y, p.z});
      }
    }
    co_await NextFrame();
  }
  currentSize = targetSize;
}
