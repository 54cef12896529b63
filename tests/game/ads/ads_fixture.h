// A clean engine with the ad and consent stand-ins installed, for the ads components' tests.
#pragma once

#include <memory>

#include "game/ads/ads_controller.h"
#include "game/ads/ads_sdk.h"
#include "game/ads/daily_ad_limit_manager.h"
#include "platform/sdk/ads_stand_in.h"
#include "platform/sdk/consent_stand_in.h"
#include "tests/support/engine_fixture.h"

class AdsFixture : public EngineTest {
 protected:
  void TearDown() override {
    EngineTest::TearDown();
    AdsSdk::Install(nullptr, nullptr);
    DailyAdLimitManager::clockForTests = nullptr;
    AdsController::onFinishAd->Clear();
    AdsController::onFailAd->Clear();
    AdsController::onRewardedAdEnded->Clear();
    DailyAdLimitManager::OnDailyLimitChanged->Clear();
  }

  // Answers for the player (the consent form accepts, ads close at the end of their countdown).
  static AdsStandInOptions AutoOptions() {
    AdsStandInOptions o;
    o.autoMode = true;
    o.answerDelay = 0.5f;
    o.adSeconds = 2;
    return o;
  }

  void Install(const AdsStandInOptions& o) {
    ads = std::make_shared<AdsStandIn>(o);
    consent = std::make_shared<ConsentStandIn>(o);
    AdsSdk::Install(ads, consent);
  }

  // A controller on the test units; its consent step starts with the next frame.
  AdsController& MakeController() {
    auto* c = Make("AdsController").AddComponent<AdsController>();
    c->useTestIds = true;
    return *c;
  }

  // Runs frames until both kinds are loaded (or a time-out, which fails the caller's checks).
  static bool RunUntilLoaded(AdsController& c) {
    return Engine::RunUntil([&c] { return c.InterstitialLoaded() && c.isRewardedAdReady(); }, 600,
                            kDt);
  }

  std::shared_ptr<AdsStandIn> ads;
  std::shared_ptr<ConsentStandIn> consent;
};
