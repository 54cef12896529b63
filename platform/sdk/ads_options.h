// How the ad and consent stand-ins behave, from the command line or a test. Every outcome of
// the real SDKs can be forced: no fill, load errors, ads that cannot show or fail to show, ads
// closed early, consent errors and a declined consent.
#pragma once

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

struct AdsStandInOptions {
  // Headless runs: the consent form answers itself and every ad closes itself when its
  // countdown ends, so a run never waits for a player.
  bool autoMode = false;
  // Seconds of unscaled time before an SDK answers (loads, consent).
  float answerDelay = 0.5f;
  // Length of a full-screen ad's countdown; a rewarded ad pays once it has run out.
  float adSeconds = 5.0f;
  // Share of ad loads that come back with an ad; the rest answer "no fill".
  float fillRate = 1.0f;
  // Seed of the fill draws (their own generator, so ads never change the game's random).
  uint32_t seed = 1;

  bool loadError = false;         // every load answers with a network error
  bool cannotShow = false;        // loaded rewarded ads report that they cannot be shown
  bool failToShow = false;        // showing an ad raises its failed-to-show event
  bool closeEarly = false;        // ads close themselves halfway through their countdown
  bool consentError = false;      // updating the consent information fails
  bool consentFormError = false;  // loading or showing the consent form fails
  bool consentDecline = false;    // the user declines consent (whatever was stored)
  bool forgetConsent = false;     // ask again even if an answer is stored
};

// Adds the --ads-* options; `options` must outlive the parse.
void AddAdsOptions(CLI::App& app, AdsStandInOptions& options);

// Creates the ad and consent stand-ins and installs them for the game (AdsSdk). The consent
// answer is kept in <dataDir>/consent.json; an empty dataDir keeps it in memory.
void InstallAdsStandIns(const AdsStandInOptions& options, const std::string& dataDir);
