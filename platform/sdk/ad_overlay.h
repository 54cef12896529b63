// AdOverlay: the stand-in's full-screen ad, drawn by the engine UI on top of everything (a
// canvas with a high sort order on a kept object, so a scene load does not end it): a title,
// a countdown in real time and a close button. A rewarded ad pays once its countdown has run
// out; closing it before that earns nothing.
#pragma once

#include <functional>

#include "engine/core.h"

class Label;

class AdOverlay : public Component {
 public:
  enum class Kind { Interstitial, Rewarded };

  static constexpr int kSortOrder = 1000;

  // Opens an ad of `seconds`. With `autoClose` it closes itself when the countdown ends; with
  // `closeEarly` it closes itself halfway through (nothing earned).
  static AdOverlay* Open(Kind kind, float seconds, bool autoClose, bool closeEarly);

  // The countdown ran out (a rewarded ad's reward is earned).
  std::function<void()> onCountdownDone;
  // The ad was closed; `countdownDone` tells whether it ran out first.
  std::function<void(bool countdownDone)> onClosed;

  // What the close button does.
  void Close();
  // Takes the ad away without calling back (the ad object was destroyed).
  void Dismiss();

  float Remaining() const { return remaining_; }
  bool CountdownDone() const { return done_; }

  void OnFrame() override;
  void OnDestroy() override;

 private:
  // The game's scaled time stands still while an ad is up (a continue earned by an ad starts
  // the run when the ad is closed, not behind it).
  void Release();
  bool holding_ = false;
  void ShowCountdown();
  Kind kind_ = Kind::Interstitial;
  float seconds_ = 0;
  float remaining_ = 0;
  bool autoClose_ = false;
  bool closeEarly_ = false;
  bool done_ = false;
  bool closed_ = false;
  int shownSeconds_ = -1;
  Label* countdown_ = nullptr;
};
