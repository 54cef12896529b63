#include "platform/sdk/ads_options.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "game/ads/ads_sdk.h"
#include "platform/sdk/ads_stand_in.h"
#include "platform/sdk/consent_stand_in.h"

namespace {

// Words only switch outcomes on, so several add up: "no-fill,consent-decline" sets the fill rate
// to 0 and forces a decline. An unknown word changes nothing here; the IsMember check on the
// option is what turns it into a parse error.
void ApplyOutcome(AdsStandInOptions& o, const std::string& outcome) {
  if (outcome == "no-fill") o.fillRate = 0;
  if (outcome == "load-error") o.loadError = true;
  if (outcome == "cannot-show") o.cannotShow = true;
  if (outcome == "fail-to-show") o.failToShow = true;
  if (outcome == "close-early") o.closeEarly = true;
  if (outcome == "consent-error") o.consentError = true;
  if (outcome == "consent-form-error") o.consentFormError = true;
  if (outcome == "consent-decline") o.consentDecline = true;
}

}  // namespace

void AddAdsOptions(CLI::App& app, AdsStandInOptions& options) {
  app.add_flag("--ads-auto", options.autoMode,
               "Stand-in ads answer for the player: the consent form accepts by itself (for "
               "this session only, never stored) and ads close by themselves when their "
               "countdown ends");
  app.add_option("--ads-delay", options.answerDelay,
                 "Seconds before the ad and consent stand-ins answer")
      ->check(CLI::Range(0.0f, 60.0f));
  app.add_option("--ads-seconds", options.adSeconds, "Countdown of a full-screen ad, in seconds")
      ->check(CLI::Range(0.0f, 120.0f));
  app.add_option("--ads-fill-rate", options.fillRate, "Share of ad loads that come back with an ad")
      ->check(CLI::Range(0.0f, 1.0f));
  app.add_option("--ads-seed", options.seed, "Seed of the stand-in's fill draws");
  // The list is split at its commas before the check, so each word is tested on its own. The
  // handler holds a reference to the options and runs during the parse.
  app.add_option_function<std::vector<std::string>>(
         "--ads-fail",
         [&options](const std::vector<std::string>& outcomes) {
           for (const std::string& o : outcomes) ApplyOutcome(options, o);
         },
         "Force outcomes of the ad and consent stand-ins (comma-separated)")
      ->delimiter(',')
      ->check(CLI::IsMember({"no-fill", "load-error", "cannot-show", "fail-to-show", "close-early",
                             "consent-error", "consent-form-error", "consent-decline"}));
  app.add_flag("--ads-consent-reset", options.forgetConsent,
               "Ask for consent again, as on a first launch");
}

void InstallAdsStandIns(const AdsStandInOptions& options, const std::string& dataDir) {
  AdsSdk::Install(std::make_shared<AdsStandIn>(options),
                  std::make_shared<ConsentStandIn>(options, dataDir));
  Log::Debug("AdsStandIn: installed (fill rate {:.2f}, answers after {:.2f} s, ads of {:.1f} s{})",
             options.fillRate, options.answerDelay, options.adSeconds,
             options.autoMode ? ", auto" : "");
}
