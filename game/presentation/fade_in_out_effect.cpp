/*
 * Shows a coloured image whose alpha rises, holds and falls, then hides it again. The Flash cue
 * reaches Work, which records the settings and starts FlashCo with its own copies, so a routine
 * under way keeps the times it was given.
 */
#include "game/presentation/fade_in_out_effect.h"

#include "engine/sprite_view.h"
#include "game/core/cues.h"

void FadeInOutEffect::OnCreate() {
  Instance = this;
  Cues::Answer(Cues::Flash, [](Color color, float show, float hold, float hide) {
    if (Instance) Instance->Work(color, show, hold, hide);
  });
  if (image) image->Object().SetActive(false);
}

void FadeInOutEffect::OnDestroy() {
  if (Instance != this) return;
  Instance = nullptr;
  Cues::Withdraw(Cues::Flash);
}

void FadeInOutEffect::Work(Color _color, float _timeShow, float _timeHold, float _timeHide) {
  color = _color;
  timeShow = _timeShow;
  timeHold = _timeHold;
  timeHide = _timeHide;
  StartRoutine(FlashCo(_color, _timeShow, _timeHold, _timeHide));
}

Routine FadeInOutEffect::FlashCo(Color c, float show, float hold, float hide) {
  if (!image) co_return;
  const auto apply = [this, &c](float a) {
    c.a = a;
    color.a = a;
    image->color = c;
  };
  image->Object().SetActive(true);
  apply(0);
  // With no show time the fade-in is skipped and the sprite stays clear through the hold.
  if (show > 0) {
    float elapsed = 0;
    while (elapsed < show) {
      elapsed += Time::Delta();
      apply(Clamp01(elapsed / show));
      co_await NextFrame();
    }
    apply(1);
  }
  co_await Wait(hold);
  // Needed when show is 0: the image was clear until now and must be opaque before the fade-out
  // starts.
  apply(1);
  if (hide <= 0) {
    image->Object().SetActive(false);
    co_return;
  }
  float elapsed = 0;
  while (elapsed < hide) {
    elapsed += Time::Delta();
    // Counts down from 1: a quarter of the way through hide leaves an alpha of 0.75.
    apply(Clamp01(1 - elapsed / hide));
    co_await NextFrame();
  }
  apply(0);
  image->Object().SetActive(false);
}
