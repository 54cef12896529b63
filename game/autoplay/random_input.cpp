/*
 * Turns random numbers into player input. Each frame checks a clock, and when an action is due a
 * single draw chooses between a tap at a random point, a random key and a weighted pick among the
 * clickable buttons. Taps and presses go through the presser, keys straight to UiInput, and the
 * tallies record what was sent, not how the game reacted.
 */
#include "game/autoplay/random_input.h"

#include <cmath>
#include <string_view>

#include "engine/ui.h"
#include "game/ads/ads_controller.h"

namespace {

constexpr const char* kKeys[] = {"Esc", "Space", "Enter", "P", "R", "H", "A", "G",
                                 "W",   "C",     "L",     "M", "S", "1", "2", "X"};

// substr clamps its length, so a name shorter than the prefix compares unequal instead of failing.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Presses that lead somewhere worth soaking (scene reloads, the shop, picks, continues) come up
// more often than a toggle or the tap area.
float WeightOf(std::string_view name) {
  if (name == "TapArea") return 0.3f;
  if (name == "RestartButton" || name == "HomeButton" || name == "GameOverHomeButton") return 4;
  if (StartsWith(name, "Slot_") || name == "ShopButton" || name == "CharactersButton" ||
      name == "ContinueAdButton" || name == "ContinueGemsButton")
    return 3;
  if (name == "WatchAdGemsButton" || name == "WatchAdButton" || name == "CharactersTab" ||
      name == "GemsTab")
    return 2;
  if (name.find("Toggle") != std::string_view::npos) return 0.5f;
  return 1;
}

}  // namespace

void RandomInput::OnCreate() {
  candidates_.reserve(128);
  weights_.reserve(128);
}

void RandomInput::OnFrame() {
  // Seeded here rather than when created: the options are set after AddComponent.
  if (!seeded_) {
    random_.Seed(options.seed);
    seeded_ = true;
  }
  const double now = Time::UnscaledNow();
  // Zero means nothing is scheduled yet, so the first action waits one mean gap instead of firing
  // at once.
  if (next_ == 0) next_ = now + options.meanGapSeconds;
  if (now < next_) return;
  // next_ stays in the past meanwhile, so an action fires in the first frame after the step ends.
  // The gap drawn next is -ln(1 - u) times the mean: at 2.5 s, u = 0.5 gives about 1.73 s, and the
  // 1e-6 floor caps it near 34.5 s.
  if (AdsController::Instance && AdsController::Instance->ConsentStepRunning()) return;
  // Exponential gaps: actions come at random, sometimes in bursts.
  next_ = now - std::log(std::max(1e-6f, 1 - random_.Unit())) * options.meanGapSeconds;
  Act();
}

void RandomInput::Act() {
  ++counts_.actions;
  // One draw splits the range: with the defaults, below 0.2 taps, from there to 0.3 presses a key,
  // and the rest goes to a button.
  const float r = random_.Unit();
  if (r < options.tapShare) {
    const Vec2 size = Canvas::ReferenceSize();
    presser_.Tap({random_.Range(0, size.x), random_.Range(0, size.y)});
    ++counts_.taps;
    return;
  }
  if (r < options.tapShare + options.keyShare) {
    UiInput::KeyPressed(kKeys[random_.Int(0, static_cast<int>(std::size(kKeys)))]);
    ++counts_.keys;
    return;
  }
  PressSomething();
}

void RandomInput::PressSomething() {
  const auto& buttons = presser_.All();
  const auto& names = presser_.Names();
  candidates_.clear();
  weights_.clear();
  float total = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const Button* b = buttons[i].Get();
    // Unused slots read null but keep an old name, so the button is tested before its name is
    // used.
    if (!b || !UiPresser::Clickable(*b)) continue;
    candidates_.push_back(i);
    weights_.push_back(WeightOf(names[i]));
    total += weights_.back();
  }
  // Weights 4, 1 and 0.3 total 5.3; a pick of 4.5 drops to 0.5 after the first and to -0.5 after
  // the second, which is taken.
  float pick = random_.Range(0, total);
  for (size_t k = 0; k < candidates_.size(); ++k) {
    pick -= weights_[k];
    // The last candidate is taken even if rounding leaves a remainder. With no candidates the loop
    // never runs and the action ends without a press.
    if (pick > 0 && k + 1 < candidates_.size()) continue;
    Button* b = buttons[candidates_[k]].Get();
    // Covered buttons are skipped: a tap at their centre would reach what lies on top.
    if (b && presser_.Press(*b)) {
      ++counts_.presses;
      Count(names[candidates_[k]]);
    }
    return;
  }
}

void RandomInput::Count(const std::string& name) {
  if (name == "PauseButton") ++counts_.pauses;
  if (name == "RestartButton" || name == "GameOverRestartButton") ++counts_.restarts;
  if (name == "HomeButton" || name == "GameOverHomeButton") ++counts_.homes;
  if (name == "ShopButton" || name == "CharactersButton") ++counts_.shops;
  if (StartsWith(name, "Slot_")) ++counts_.picks;
  if (name == "ContinueAdButton") ++counts_.continuesAd;
  if (name == "ContinueGemsButton") ++counts_.continuesGems;
  if (name == "WatchAdGemsButton" || name == "WatchAdButton") ++counts_.adsForGems;
}
