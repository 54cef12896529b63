/*
 * Shows a blocking sprite for a while when a rock enters: it fades in, holds for blockTime and
 * fades out, with triggerCollect switched off throughout. One routine runs the sequence, and
 * isWorking makes rocks that enter meanwhile start nothing.
 */
#include "game/hazards/block_rock_trigger.h"

#include "engine/particle_emitter.h"
#include "engine/physics.h"
#include "engine/sprite_view.h"
#include "game/hazards/asteroid.h"
#include "game/hazards/sprite_fade.h"

namespace {
// The rock that entered: the collider's own object, or the body it is a shape of.
bool IsRock(const Collider& other) {
  if (other.GetComponent<Asteroid>()) return true;
  const Body* body = other.AttachedBody();
  return body && body->GetComponent<Asteroid>();
}
}  // namespace

void BlockRockTrigger::OnStart() {
  if (!blockRock) return;
  const Color c = blockRock->color;
  // Keeps the sprite's own red, green and blue; BlockCo later changes only the alpha.
  targetColor = {c.r, c.g, c.b, 0};
  blockRock->color = targetColor;
  blockRock->Object().SetActive(false);
}

void BlockRockTrigger::OnContactBegin(Collider& other) {
  if (isWorking || !IsRock(other)) return;
  StartRoutine(BlockCo());
}

Routine BlockRockTrigger::BlockCo() {
  isWorking = true;
  if (triggerCollect) triggerCollect->SetActive(false);
  if (blockRock) {
    blockRock->Object().SetActive(true);
    targetColor.a = 0;
    blockRock->color = targetColor;
  }
  if (particleSys) particleSys->Play();
  co_await Wait(0.5f);
  targetColor.a = 1;
  if (blockRock) StartRoutine(FadeSprite(blockRock, targetColor, 0.6f));
  // The fade runs in a routine of its own, so this wait matches its 0.6 s before the hold begins.
  // With a blockTime of 3 the whole run takes 0.5 + 0.6 + 3 + 0.6 = 4.7 s.
  co_await Wait(0.6f);
  co_await Wait(blockTime);
  targetColor.a = 0;
  if (blockRock) StartRoutine(FadeSprite(blockRock, targetColor, 0.6f));
  co_await Wait(0.6f);
  if (blockRock) blockRock->Object().SetActive(false);
  if (triggerCollect) triggerCollect->SetActive(true);
  isWorking = false;
}
