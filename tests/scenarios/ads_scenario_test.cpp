// The ads, the continue offer and the gem page in the real game scene, against the ad and
// consent stand-ins answering for the player (auto mode).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/local_prefs.h"
#include "engine/ui.h"
#include "game/ads/ads_controller.h"
#include "game/ads/ads_sdk.h"
#include "game/ads/daily_ad_limit_manager.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/player/player.h"
#include "game/services/achievement_rewards.h"
#include "game/ui/ask_continue_ui.h"
#include "game/ui/menu_manager.h"
#include "game/ui/oravo_ad_ui.h"
#include "game/ui/update_gem_ui.h"
#include "platform/sdk/ad_overlay.h"
#include "platform/sdk/ads_stand_in.h"
#include "platform/sdk/consent_stand_in.h"
#include "tests/support/game_fixture.h"

namespace {

class AdsScenarioTest : public GameSceneTest {
 protected:
  void BeforeBoot() override {
    DailyAdLimitManager::clockForTests = [] { return std::string("2024-06-01"); };
    // These runs count gems: the first finished run's achievement reward is paid already.
    LocalPrefs::SetString(AchievementRewards::PAID_KEY, R"(["first_run"])");
    options.autoMode = true;
    options.answerDelay = 0.5f;
    options.adSeconds = 2;
    ads = std::make_shared<AdsStandIn>(options);
    consent = std::make_shared<ConsentStandIn>(options);
    AdsSdk::Install(ads, consent);
  }

  void TearDown() override {
    GameSceneTest::TearDown();
    AdsSdk::Install(nullptr, nullptr);
    DailyAdLimitManager::clockForTests = nullptr;
  }

  static AdsController& Ads() { return *AdsController::Instance; }
  static MenuManager& Menu() { return *MenuManager::Instance; }
  static AskContinueUI& Offer() { return *Menu().Continue->GetComponent<AskContinueUI>(); }
  static bool OfferOpen() { return Menu().Continue->IsActive(); }
  static bool GameOverShown() { return Menu().GameOver->IsActive(); }

  static bool Until(const std::function<bool()>& pred, float seconds = 20) {
    return Engine::RunUntil(pred, static_cast<int>(seconds / kGameDt), kGameDt);
  }

  // Both kinds loaded after the consent step.
  static void WaitForAds() {
    ASSERT_TRUE(Until([] {
      return AdsController::Instance && Ads().InterstitialLoaded() && Ads().isRewardedAdReady();
    }));
  }

  // A run where only the test's own kills end the character.
  static void StartRun() {
    // The consent form of a first launch covers the menu until it is answered.
    ASSERT_TRUE(Until([] { return !Ads().ConsentStepRunning(); }, 5));
    ASSERT_TRUE(Until([] { return Gm().State == GameState::Playing; }, 1) || Press("PlayButton"));
    ASSERT_TRUE(Until([] { return Gm().State == GameState::Playing; }));
    Gm().godMode = true;
  }

  static void Die() {
    Gm().godMode = false;
    for (int i = 0; i < 3 && Gm().State != GameState::GameOver; ++i)
      if (CurrentPlayer()) CurrentPlayer()->KillPlayer();  // a shield takes the first
    Gm().godMode = true;
    ASSERT_EQ(Gm().State, GameState::GameOver);
  }

  static void DieAndWaitForOffer() {
    Die();
    ASSERT_TRUE(Until(OfferOpen, 5));
  }

  AdsStandInOptions options;
  std::shared_ptr<AdsStandIn> ads;
  std::shared_ptr<ConsentStandIn> consent;
};

TEST_F(AdsScenarioTest, NoInputClosesTheOfferAfterThreeSecondsAndCountsOneGameOver) {
  WaitForAds();
  GlobalValue::SetGemsAll(5);
  StartRun();
  DieAndWaitForOffer();
  LogCapture log;
  RunSeconds(2.9f);
  EXPECT_TRUE(OfferOpen());
  EXPECT_GT(Offer().Counting(), 0);
  RunSeconds(0.2f);
  EXPECT_FALSE(OfferOpen());
  EXPECT_TRUE(GameOverShown());
  EXPECT_TRUE(log.Contains("Counter: 1/3"));
  EXPECT_EQ(Ads().Counter(), 1);
  EXPECT_EQ(GlobalValue::GemsAll(), 5);
  EXPECT_EQ(ads->Record().interstitialsShown, 0);
}

TEST_F(AdsScenarioTest, PayingExactlyTheCostContinuesOnceAndTheNextDeathEndsTheRun) {
  WaitForAds();
  GlobalValue::SetGemsAll(Offer().useGemsCost);
  StartRun();
  DieAndWaitForOffer();
  EXPECT_TRUE(Offer().ButGems->interactable);
  LogCapture log;
  ASSERT_TRUE(Press("ContinueGemsButton"));
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  EXPECT_TRUE(log.Contains("CONTINUE GAME"));
  EXPECT_EQ(Gm().State, GameState::Playing);
  EXPECT_TRUE(Gm().isUsedContinue);
  EXPECT_FALSE(OfferOpen());
  EXPECT_TRUE(Menu().UI->IsActive());

  RunSeconds(1);
  Die();
  EXPECT_EQ(Ads().Counter(), 1);  // the death after a continue counts at once
  bool offered = false;
  ASSERT_TRUE(Until(
      [&] {
        offered = offered || OfferOpen();
        return GameOverShown();
      },
      5));
  EXPECT_FALSE(offered);
}

TEST_F(AdsScenarioTest, AContinueBoughtWithAnAdResetsTheCountAndCountsAgainstTheCap) {
  WaitForAds();
  Ads().ShowNormalAd();
  Ads().ShowNormalAd();
  ASSERT_EQ(Ads().Counter(), 2);
  StartRun();
  DieAndWaitForOffer();
  ASSERT_TRUE(Offer().ButAd->interactable);
  ASSERT_TRUE(Press("ContinueAdButton"));
  EXPECT_NE(ads->ShowingAd(), nullptr);
  ASSERT_TRUE(Until([] { return Gm().State == GameState::Playing; }, 4));
  EXPECT_EQ(Ads().Counter(), 0);
  EXPECT_EQ(LocalPrefs::GetInt("DailyAdCount"), 1);
  EXPECT_TRUE(Gm().isUsedContinue);
  EXPECT_EQ(GlobalValue::GemsAll(), 0);  // a continue pays no gems
  EXPECT_FALSE(OfferOpen());
}

// The reward comes while the ad is still up: the continued run waits behind it, as a phone's
// ad takes the app away from the game, and starts when the player closes the ad (it used to
// run on unseen, and the character often died before the ad was closed).
TEST_F(AdsScenarioTest, AContinueEarnedByAnAdStartsWhenTheAdIsClosed) {
  WaitForAds();
  StartRun();
  DieAndWaitForOffer();
  ads->options.autoMode = false;  // the player closes this one
  ASSERT_TRUE(Press("ContinueAdButton"));
  ASSERT_TRUE(Until([] { return Gm().State == GameState::Playing; }, 4));
  ASSERT_NE(ads->ShowingAd(), nullptr);
  const double gameTime = Time::Now();
  const Vec3 at = CurrentPlayer()->Object().Position();
  RunSeconds(5);
  EXPECT_EQ(Time::Now(), gameTime);
  EXPECT_EQ(CurrentPlayer()->Object().Position(), at);

  ads->ShowingAd()->Close();
  RunSeconds(1);
  EXPECT_EQ(Time::Scale(), 1.0f);
  EXPECT_NE(CurrentPlayer()->Object().Position(), at);
}

TEST_F(AdsScenarioTest, AnAdClosedEarlyLeavesTheOfferWaitingUntilItIsDeclined) {
  WaitForAds();
  StartRun();
  DieAndWaitForOffer();
  RunSeconds(1);
  ASSERT_TRUE(Press("ContinueAdButton"));
  RunSeconds(0.5f);
  ASSERT_TRUE(Press("AdCloseButton"));
  const float left = Offer().Counting();
  RunSeconds(5);
  EXPECT_TRUE(OfferOpen());
  EXPECT_TRUE(Offer().IsWatchingVideoAd());
  EXPECT_EQ(Offer().Counting(), left);
  EXPECT_EQ(Gm().State, GameState::GameOver);
  EXPECT_EQ(LocalPrefs::GetInt("DailyAdCount"), 0);

  ASSERT_TRUE(Press("ContinueSkipButton"));
  EXPECT_TRUE(GameOverShown());
  EXPECT_EQ(Ads().Counter(), 1);
}

TEST_F(AdsScenarioTest, GemsEarnedDuringTheOfferDoNotEnableTheGemsButton) {
  WaitForAds();
  StartRun();
  DieAndWaitForOffer();
  EXPECT_FALSE(Offer().ButGems->interactable);
  GlobalValue::SetGemsAll(100);
  RunSeconds(1);
  EXPECT_FALSE(Offer().ButGems->interactable);
}

TEST_F(AdsScenarioTest, NoAdReadyDisablesTheAdButtonAndTheCountdownRuns) {
  ads->options.fillRate = 0;
  StartRun();
  RunSeconds(2);
  ASSERT_FALSE(Ads().isRewardedAdReady());
  DieAndWaitForOffer();
  EXPECT_FALSE(Offer().ButAd->interactable);
  EXPECT_TRUE(Until(GameOverShown, 4));
}

TEST_F(AdsScenarioTest, TheGemPagePaysForItsAdsUpToTheDailyCap) {
  WaitForAds();
  ASSERT_TRUE(Press("ShopButton"));  // opens the shop on its gem page
  RunFrames(2);
  SceneObject* remaining = Scene::FindByName("RemainingAdsText");
  ASSERT_NE(remaining, nullptr);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(Until([] { return Ads().isRewardedAdReady(); }, 3)) << "ad " << i;
    ASSERT_TRUE(Press("WatchAdGemsButton")) << "ad " << i;
    ASSERT_TRUE(Until([] { return OravoAdUI::Instance->RewardMessage->IsActive(); }, 4));
    EXPECT_EQ(GlobalValue::GemsAll(), 2 * i);
    EXPECT_EQ(remaining->GetComponent<Label>()->text, UpdateGemUI::RemainingText(5 - i));
    ASSERT_TRUE(Press("RewardOkButton"));
  }
  EXPECT_EQ(ads->Record().rewardedShown, 5);
  Button* watch = Scene::FindByName("WatchAdGemsButton")->GetComponent<Button>();
  EXPECT_FALSE(watch->interactable);
  ASSERT_TRUE(Until([] { return Ads().isRewardedAdReady(); }, 3));
  watch->Click();  // refused at the cap even when asked directly
  EXPECT_EQ(ads->Record().rewardedShown, 5);
  EXPECT_EQ(GlobalValue::GemsAll(), 10);
}

class AdsAtTheDailyCapTest : public AdsScenarioTest {
 protected:
  void BeforeBoot() override {
    AdsScenarioTest::BeforeBoot();
    LocalPrefs::SetString(DailyAdLimitManager::LAST_DATE_KEY, "2024-06-01");
    LocalPrefs::SetInt(DailyAdLimitManager::DAILY_AD_COUNT_KEY, 5);
  }
};

// The first gem page after a launch at the cap tells the truth from its first frame, and when
// ads come back.
TEST_F(AdsAtTheDailyCapTest, TheFirstGemPageSaysAdsComeBackTomorrow) {
  ASSERT_TRUE(Press("ShopButton"));
  RunFrames(2);
  EXPECT_FALSE(Scene::FindByName("WatchAdGemsButton")->GetComponent<Button>()->interactable);
  EXPECT_EQ(Scene::FindByName("RemainingAdsText")->GetComponent<Label>()->text,
            "No more ads today: back tomorrow");
}

// The prompt's request that found no ad must not pay gems for a later continue bought with an
// ad.
TEST_F(AdsScenarioTest, APromptRequestWithNoAdDoesNotPayForALaterContinue) {
  ads->options.fillRate = 0;
  RunSeconds(2);
  ASSERT_FALSE(Ads().isRewardedAdReady());
  OravoAdUI::Instance->ShowAsk();  // as a locked character slot does when gems are short
  ASSERT_TRUE(Press("WatchAdButton"));
  ASSERT_TRUE(Press("AskCloseButton"));
  ads->options.fillRate = 1;  // the load it asked for now fills
  ASSERT_TRUE(Until([] { return Ads().isRewardedAdReady(); }, 3));

  StartRun();
  DieAndWaitForOffer();
  ASSERT_TRUE(Press("ContinueAdButton"));
  ASSERT_TRUE(Until([] { return Gm().State == GameState::Playing; }, 4));
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  EXPECT_FALSE(OravoAdUI::Instance->RewardMessage->IsActive());
}

TEST_F(AdsScenarioTest, TenFinishedRunsShowThreeInterstitials) {
  WaitForAds();
  for (int run = 1; run <= 10; ++run) {
    StartRun();
    RunSeconds(1);
    Die();
    ASSERT_TRUE(Until(GameOverShown, 8)) << "run " << run;
    // An interstitial covers the game-over panel until it closes.
    ASSERT_TRUE(Until([&] { return ads->ShowingAd() == nullptr; }, 4)) << "run " << run;
    if (run < 10) {
      ASSERT_TRUE(Press("GameOverRestartButton")) << "run " << run;
    }
  }
  EXPECT_EQ(ads->Record().interstitialsShown, 3);
  EXPECT_EQ(Ads().Counter(), 1);
  // One controller and one daily cap for the app's whole life, through nine reloads.
  EXPECT_EQ(Scene::FindAll<AdsController>(true).size(), 1u);
  EXPECT_EQ(Scene::FindAll<DailyAdLimitManager>(true).size(), 1u);
}

}  // namespace
