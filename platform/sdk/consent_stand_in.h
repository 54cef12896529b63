// ConsentStandIn: the user-consent SDK stand-in. Answers after a delay of real time; on first
// launch the form asks Accept or Decline (ConsentForm) and the player's answer is kept in
// <dataDir>/consent.json, so later launches do not ask. In auto mode (no player: headless
// runs) it answers Accept by itself, for that session only: consent is never stored that the
// player did not give.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "game/ads/ads_sdk.h"
#include "platform/sdk/ads_options.h"

class ConsentForm;

class ConsentStandIn : public IConsentSdk, public std::enable_shared_from_this<ConsentStandIn> {
 public:
  enum class Answer { None, Accepted, Declined };

  // An empty `dataDir` keeps the answer in memory only.
  explicit ConsentStandIn(AdsStandInOptions options = {}, const std::string& dataDir = "");

  // Read live, like the ads stand-in's.
  AdsStandInOptions options;

  void Update(const ConsentRequestParameters& parameters, ConsentCallback onDone) override;
  void LoadAndShowConsentFormIfRequired(ConsentCallback onDone) override;
  bool CanRequestAds() const override;

  Answer StoredAnswer() const { return answer_; }
  // The form on screen, or null.
  ConsentForm* ShowingForm() const;
  int UpdateCount() const { return updates_; }
  int FormsShown() const { return formsShown_; }

 private:
  void OnAnswer(bool accepted);
  void Load();
  void Save() const;

  std::string filePath_;
  Answer answer_ = Answer::None;
  Ref<ConsentForm> form_;
  // Callers waiting for the form that is on screen.
  std::vector<ConsentCallback> waiting_;
  int updates_ = 0;
  int formsShown_ = 0;
  bool answeringItself_ = false;  // auto mode's answer, which is not kept
};
