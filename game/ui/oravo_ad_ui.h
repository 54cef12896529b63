// OravoAdUI: the rewarded-ad prompt — a question panel offering gems for watching an ad, and a
// reward message; grants the gems of each earned reward that it asked for.
#pragma once

#include <vector>

#include "engine/core.h"
#include "engine/world.h"

class Label;
struct SoundClip;

class OravoAdUI : public Component {
 public:
  static inline PerWorld<OravoAdUI*> Instance;

  const SoundClip* sound = nullptr;
  SceneObject* AskWatch = nullptr;
  SceneObject* RewardMessage = nullptr;
  std::vector<Label*> rewardedTxts;
  // Where a request that found no ad ready says so for a few seconds (the prompt's and the
  // gem page's), so that a press of WATCH AD never passes without a word.
  std::vector<Label*> noAdTxts;
  float noAdSeconds = 3;
  static constexpr const char* kNoAdText = "No ad is ready yet. Try again in a moment.";

  void ShowAsk();
  void ShowRewardAd();
  void ShowMessage();

  // Whether a reward this prompt asked for is still awaited.
  bool IsAwaitingReward() const;

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void DoReward();
  // Its own request ended without a reward: no ad was ready, or the ad could not be shown,
  // failed, or was closed early.
  void OnAdFailed();
  void SayNoAd(bool on);
  void Unsubscribe();
  float noAdLeft_ = 0;  // real seconds the no-ad line stays
};
