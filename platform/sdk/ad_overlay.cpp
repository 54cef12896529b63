/*
 * Builds a full-screen test ad in the kept scene and holds game time while it is up. OnFrame
 * counts down in unscaled time; at zero it marks the ad done and calls onCountdownDone. The ad
 * ends through Close, which tells onClosed whether the countdown had finished, or through Dismiss,
 * which calls nobody. Whichever comes first sets closed_, and the other then does nothing.
 */
#include "platform/sdk/ad_overlay.h"

#include <cmath>
#include <utility>

#include "content/ui_content_kit.h"
#include "engine/main_thread.h"
#include "engine/ui.h"

using namespace ui_kit;

AdOverlay* AdOverlay::Open(Kind kind, float seconds, bool autoClose, bool closeEarly) {
  SceneObject& root = Engine::KeptScene().CreateObject("AdOverlay");
  root.AddComponent<Canvas>()->sortOrder = kSortOrder;
  // Opaque and catching every pointer: the game below gets no input while the ad is up.
  AddImage(Fill(root, "AdBackground"), "", {0.04f, 0.05f, 0.09f, 1}, true);
  SceneObject& box = Rect(root, "AdBox", {0.5f, 0.5f}, {1200, 640});
  AddImage(box, "", {0.16f, 0.18f, 0.28f, 1}, false);
  const bool rewarded = kind == Kind::Rewarded;
  Text(box, "AdTitle", {0.5f, 1}, {1100, 120}, {0, -60}, rewarded ? "REWARDED AD" : "ADVERTISEMENT",
       96, Color::Yellow(), true);
  Text(box, "AdLine", {0.5f, 1}, {1100, 60}, {0, -200}, "Test ad (ad network stand-in)", 44,
       {1, 1, 1, 0.8f});

  auto* ad = root.AddComponent<AdOverlay>();
  ad->countdown_ = Text(box, "AdCountdownText", {0.5f, 0}, {1100, 90}, {0, 120}, "", 60);
  ad->kind_ = kind;
  // A negative length counts as 0, which ends the countdown in the first OnFrame.
  ad->seconds_ = seconds > 0 ? seconds : 0;
  ad->remaining_ = ad->seconds_;
  ad->autoClose_ = autoClose;
  ad->closeEarly_ = closeEarly;
  MakeButton(root, "AdCloseButton", {1, 1}, {120, 120}, {-30, -30},
             {.caption = "X", .shortcut = "Esc", .color = {0.3f, 0.3f, 0.34f, 1}, .fontSize = 60},
             [ad] { ad->Close(); });
  ad->ShowCountdown();
  ad->holding_ = true;
  Time::SetHeld(true);
  return ad;
}

void AdOverlay::Release() {
  // Close and OnDestroy both come here; the flag keeps the second call from lifting a hold that
  // another ad has taken since.
  if (!holding_) return;
  holding_ = false;
  Time::SetHeld(false);
}

void AdOverlay::OnDestroy() { Release(); }

void AdOverlay::OnFrame() {
  if (closed_) return;
  if (!done_) {
    remaining_ -= Time::UnscaledDelta();
    // Tested before completion, so the ad ends unfinished: one of 10 s closes at 5 s left and
    // onClosed gets false.
    if (closeEarly_ && remaining_ <= seconds_ / 2) {
      Close();
      return;
    }
    if (remaining_ <= 0) {
      remaining_ = 0;
      done_ = true;
      // Called through a copy, because the callback may close the ad, which clears onCountdownDone
      // while it runs.
      if (auto done = onCountdownDone) done();
    }
    ShowCountdown();
  }
  if (done_ && autoClose_) Close();
}

void AdOverlay::ShowCountdown() {
  if (!countdown_) return;
  const int secondsLeft = done_ ? 0 : static_cast<int>(std::ceil(remaining_));
  if (secondsLeft == shownSeconds_) return;
  shownSeconds_ = secondsLeft;
  if (kind_ == Kind::Rewarded)
    countdown_->text = done_
                           ? "Reward earned - close the ad"
                           : fmt::format("Reward in {} s - closing now earns nothing", secondsLeft);
  else
    countdown_->text = done_ ? "You may close the ad" : fmt::format("Ad ends in {} s", secondsLeft);
}

void AdOverlay::Close() {
  if (closed_) return;
  closed_ = true;
  // Taken out here and run last, after the time hold is released, so an ad opened by the callback
  // keeps its own hold.
  auto closed = std::move(onClosed);
  onClosed = nullptr;
  onCountdownDone = nullptr;
  Release();
  Destroy(Object());
  if (closed) closed(done_);
}

void AdOverlay::Dismiss() {
  if (closed_) return;
  closed_ = true;
  onClosed = nullptr;
  onCountdownDone = nullptr;
  Release();
  // The ad may be destroyed from its owner's OnDestroy, while the engine frees objects: hide
  // now, and remove the object from the next frame.
  Object().SetActive(false);
  // The task holds a Ref instead of a plain pointer because the object may be gone before it runs.
  Ref<SceneObject> self(&Object());
  MainThread::Post([self] {
    if (SceneObject* o = self.Get()) Destroy(*o);
  });
}
