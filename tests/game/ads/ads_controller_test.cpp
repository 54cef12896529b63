#include <gtest/gtest.h>

#include "engine/ui.h"
#include "platform/sdk/ad_overlay.h"
#include "platform/sdk/consent_form.h"
#include "platform/sdk/stand_in_scheduler.h"
#include "tests/game/ads/ads_fixture.h"

namespace {

class AdsControllerTest : public AdsFixture {};

TEST_F(AdsControllerTest, ConsentAcceptedPreloadsBothKindsOnTheAndroidTestUnits) {
  Install(AutoOptions());
  AdsController& c = MakeController();
  // Stand-in answers run in real time: they arrive while the game is paused.
  Time::SetScale(0);
  // With the time scale at zero, this wait succeeds only if neither the consent step nor the loads
  // depend on scaled time.
  ASSERT_TRUE(RunUntilLoaded(c));
  EXPECT_TRUE(c.ConsentAllowed());
  EXPECT_EQ(consent->StoredAnswer(), ConsentStandIn::Answer::Accepted);
  EXPECT_EQ(ads->Record().lastInterstitialUnit, c.InterstitialAd_Android_Test_ID);
  EXPECT_EQ(ads->Record().lastRewardedUnit, c.RewardedAd_Android_Test_ID);
  EXPECT_EQ(ads->Record().interstitialRequests, 1);
  EXPECT_EQ(ads->Record().rewardedRequests, 1);
  // The preload retry waits in scaled time and finds the rewarded ad loaded.
  Time::SetScale(1);
  RunSeconds(1.5f);
  EXPECT_EQ(ads->Record().rewardedRequests, 1);
}

TEST_F(AdsControllerTest, LiveUnitsWhenTestIdsAreOff) {
  Install(AutoOptions());
  AdsController& c = MakeController();
  // The fields change after MakeController has returned, so the unit has to be chosen when a load
  // is requested, not when the controller is made.
  c.useTestIds = false;
  c.InterstitialAd_Android_Prod_ID = "live-interstitial";
  c.RewardedAd_Android_Prod_ID = "live-rewarded";
  ASSERT_TRUE(RunUntilLoaded(c));
  EXPECT_EQ(ads->Record().lastInterstitialUnit, "live-interstitial");
  EXPECT_EQ(ads->Record().lastRewardedUnit, "live-rewarded");
}

TEST_F(AdsControllerTest, EveryThirdCountedCallShowsTheInterstitial) {
  Install(AutoOptions());
  AdsController& c = MakeController();
  ASSERT_TRUE(RunUntilLoaded(c));
  LogCapture log;
  c.ShowNormalAd();
  c.ShowNormalAd();
  EXPECT_TRUE(log.Contains("Counter: 2/3"));
  EXPECT_EQ(ads->Record().interstitialsShown, 0);
  c.ShowNormalAd();
  EXPECT_TRUE(log.Contains("Counter: 3/3"));
  EXPECT_EQ(ads->Record().interstitialsShown, 1);
  EXPECT_NE(ads->ShowingAd(), nullptr);
  // This fourth call comes while the interstitial is still on screen, and it is counted all the
  // same.
  c.ShowNormalAd();
  // The first call logged 1/3 and this one logs it again: the count ran 1, 2, 3 and then started
  // over at 1.
  EXPECT_EQ(log.Count("Counter: 1/3"), 2);
  EXPECT_EQ(c.Counter(), 1);

  // Closing it loads the next one.
  const int requests = ads->Record().interstitialRequests;
  // In auto mode the ad closes by itself within this time, and one further request follows.
  RunSeconds(2.2f);
  EXPECT_EQ(ads->ShowingAd(), nullptr);
  EXPECT_EQ(ads->Record().interstitialRequests, requests + 1);
}

TEST_F(AdsControllerTest, ACallWithNoInterstitialLoadedRequestsOneAndIsNotCounted) {
  AdsStandInOptions o = AutoOptions();
  o.fillRate = 0;
  Install(o);
  AdsController& c = MakeController();
  // Lets the preload attempts come back empty first, so that the controller is settled with
  // nothing loaded.
  ASSERT_TRUE(Engine::RunUntil([&] { return ads->Record().loadsFailed >= 2; }, 600, kDt));
  ASSERT_FALSE(c.InterstitialLoaded());
  LogCapture log;
  // No frame runs between this reading and the check below, so the extra request can only come
  // from the ShowNormalAd call itself.
  const int requests = ads->Record().interstitialRequests;
  c.ShowNormalAd();
  EXPECT_EQ(c.Counter(), 0);
  EXPECT_FALSE(log.ContainsSubstring("Counter:"));
  EXPECT_EQ(ads->Record().interstitialRequests, requests + 1);

  // Once one is filled the calls count.
  ads->options.fillRate = 1;
  // Still nothing is loaded at this moment, so this call only requests an ad and leaves the count
  // at 0. The call after the wait is therefore logged as 1/3, not 2/3.
  c.ShowNormalAd();
  RunSeconds(0.6f);
  ASSERT_TRUE(c.InterstitialLoaded());
  c.ShowNormalAd();
  EXPECT_TRUE(log.Contains("Counter: 1/3"));
}

TEST_F(AdsControllerTest, AnEarnedRewardResetsTheCountAndRaisesFinishOnce) {
  Install(AutoOptions());
  AdsController& c = MakeController();
  ASSERT_TRUE(RunUntilLoaded(c));
  c.ShowNormalAd();
  c.ShowNormalAd();
  ASSERT_EQ(c.Counter(), 2);

  int finished = 0, failed = 0, ended = 0;
  AdsController::onFinishAd->Add(this, [&] { ++finished; });
  AdsController::onFailAd->Add(this, [&] { ++failed; });
  AdsController::onRewardedAdEnded->Add(this, [&] { ++ended; });
  c.ShowRewardedVideo();
  // Showing uses up the loaded ad at once, before a single frame has run.
  EXPECT_FALSE(c.isRewardedAdReady());
  EXPECT_EQ(ads->Record().rewardedShown, 1);
  RunSeconds(2.5f);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ended, 1);
  // The two interstitial calls made earlier no longer count, so the next interstitial is a full
  // three calls away again.
  EXPECT_EQ(c.Counter(), 0);
  // The closed ad is replaced.
  RunSeconds(0.6f);
  EXPECT_TRUE(c.isRewardedAdReady());
}

TEST_F(AdsControllerTest, NoRewardedAdReadyRaisesFailBeforeReturningAndAsksForALoad) {
  AdsStandInOptions o = AutoOptions();
  o.fillRate = 0;
  Install(o);
  AdsController& c = MakeController();
  ASSERT_TRUE(Engine::RunUntil([&] { return ads->Record().loadsFailed >= 2; }, 600, kDt));
  const int requests = ads->Record().rewardedRequests;
  bool failed = false;
  AdsController::onFailAd->Add(this, [&] { failed = true; });
  c.ShowRewardedVideo();
  // No frame has run since the request, so the event was raised inside ShowRewardedVideo.
  EXPECT_TRUE(failed);
  EXPECT_EQ(ads->Record().rewardedRequests, requests + 1);
}

// An ad that does not reach its reward raises neither event; only the end notice tells the
// asking screen, and the next ad is loaded.
struct UnrewardedCase {
  // Becomes part of the generated test name, so it must be unique and hold only letters and
  // digits.
  const char* name;
  bool cannotShow, failToShow, pressClose;
};

class UnrewardedAdTest : public AdsControllerTest,
                         public ::testing::WithParamInterface<UnrewardedCase> {};

TEST_P(UnrewardedAdTest, RaisesNoEventAndReloads) {
  const UnrewardedCase& p = GetParam();
  AdsStandInOptions o = AutoOptions();
  // Without auto mode nobody answers the consent form, so the test has to do it before anything
  // can load.
  o.autoMode = false;
  Install(o);
  AdsController& c = MakeController();
  ASSERT_TRUE(Engine::RunUntil([&] { return consent->ShowingForm() != nullptr; }, 300, kDt));
  consent->ShowingForm()->Answer(true);
  ASSERT_TRUE(RunUntilLoaded(c));
  RunSeconds(1.5f);  // past the preload retry

  // Set only once the ads are loaded, so that loading succeeds and just the showing goes wrong.
  ads->options.cannotShow = p.cannotShow;
  ads->options.failToShow = p.failToShow;
  int finished = 0, failed = 0, ended = 0;
  AdsController::onFinishAd->Add(this, [&] { ++finished; });
  AdsController::onFailAd->Add(this, [&] { ++failed; });
  AdsController::onRewardedAdEnded->Add(this, [&] { ++ended; });
  // Read after the preload retry has had its turn; otherwise a retry could be mistaken for the
  // reload expected at the end.
  const int requests = ads->Record().rewardedRequests;
  c.ShowRewardedVideo();
  if (p.pressClose) {
    Frames(10);
    ASSERT_NE(ads->ShowingAd(), nullptr);
    ads->ShowingAd()->Close();  // what its close button does, well before the countdown ends
  }
  RunSeconds(3);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(ads->Record().rewardsEarned, 0);
  EXPECT_EQ(ads->Record().rewardedRequests, requests + 1);
  EXPECT_TRUE(c.isRewardedAdReady());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, UnrewardedAdTest,
                         ::testing::Values(UnrewardedCase{"CannotShow", true, false, false},
                                           UnrewardedCase{"FailsToShow", false, true, false},
                                           UnrewardedCase{"ClosedEarly", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Consent that fails or is refused: nothing is preloaded; the first show request starts the
// consent step again and, without waiting for it, asks for an ad of its kind.
struct ConsentCase {
  const char* name;
  // One is set per case: the information update fails, the form fails, or the form is answered
  // with a refusal.
  bool updateError, formError, decline;
  const char* logged;
};

class ConsentRefusedTest : public AdsControllerTest,
                           public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(ConsentRefusedTest, PreloadsNothingAndRetriesOnTheFirstRequest) {
  const ConsentCase& p = GetParam();
  AdsStandInOptions o = AutoOptions();
  o.consentError = p.updateError;
  o.consentFormError = p.formError;
  o.consentDecline = p.decline;
  Install(o);
  LogCapture log;
  AdsController& c = MakeController();
  // The step may also read as not running before it has begun, so the frame condition keeps this
  // wait from ending too early.
  ASSERT_TRUE(
      Engine::RunUntil([&] { return !c.ConsentStepRunning() && Time::Frame() > 2; }, 300, kDt));
  // Gives an unwanted preload time to show up, so that the zero counts below mean something.
  RunSeconds(2);
  EXPECT_FALSE(c.ConsentAllowed());
  EXPECT_TRUE(log.ContainsSubstring(p.logged)) << p.logged;
  EXPECT_EQ(ads->Record().interstitialRequests, 0);
  EXPECT_EQ(ads->Record().rewardedRequests, 0);
  EXPECT_EQ(consent->UpdateCount(), 1);

  c.ShowNormalAd();
  EXPECT_EQ(consent->UpdateCount(), 2);
  EXPECT_EQ(ads->Record().interstitialRequests, 1);
  // No interstitial was loaded, so the call made a request without being counted.
  EXPECT_EQ(c.Counter(), 0);

  bool failed = false;
  AdsController::onFailAd->Add(this, [&] { failed = true; });
  c.ShowRewardedVideo();
  EXPECT_TRUE(failed);
  EXPECT_EQ(ads->Record().rewardedRequests, 1);
  // The step from the first request is still waiting: no second one is stacked on it.
  EXPECT_EQ(consent->UpdateCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConsentRefusedTest,
    ::testing::Values(
        ConsentCase{"UpdateFails", true, false, false,
                    "AdsController: consent information update failed: Error making request"},
        ConsentCase{"FormFails", false, true, false,
                    "AdsController: consent form failed: Consent form could not be loaded."},
        ConsentCase{"Declined", false, false, true,
                    "AdsController: consent form passed, can request ads: false"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsControllerTest, ConsentFormWaitsForThePlayersAnswerAndKeepsIt) {
  AdsStandInOptions o = AutoOptions();
  o.autoMode = false;
  Install(o);
  AdsController& c = MakeController();
  ASSERT_TRUE(Engine::RunUntil([&] { return consent->ShowingForm() != nullptr; }, 300, kDt));
  RunSeconds(3);
  // The step stays open while the form is unanswered, and the preload is held back behind it.
  EXPECT_TRUE(c.ConsentStepRunning());
  EXPECT_EQ(ads->Record().interstitialRequests, 0);
  // A show request meanwhile does not open a second form.
  c.ShowNormalAd();
  EXPECT_EQ(consent->FormsShown(), 1);

  consent->ShowingForm()->Answer(false);
  Frames(3);
  EXPECT_FALSE(c.ConsentAllowed());
  EXPECT_EQ(consent->StoredAnswer(), ConsentStandIn::Answer::Declined);
  // Asked again, the stored answer stands without a form.
  c.ShowRewardedVideo();
  // Gives the repeated consent step time to run; the form count must stay at 1 and the refusal
  // must still hold.
  RunSeconds(1.2f);
  EXPECT_EQ(consent->FormsShown(), 1);
  EXPECT_FALSE(c.ConsentAllowed());
}

TEST_F(AdsControllerTest, NoSdkInstalledMeansNoAdsAndNoCrash) {
  AdsSdk::Install(nullptr, nullptr);
  AdsController& c = MakeController();
  Frames(5);
  EXPECT_FALSE(c.ConsentAllowed());
  bool failed = false;
  AdsController::onFailAd->Add(this, [&] { failed = true; });
  c.ShowRewardedVideo();
  c.ShowNormalAd();
  // Even without an SDK the rewarded request is answered with the fail event, so a screen waiting
  // on it is not left hanging.
  EXPECT_TRUE(failed);
  EXPECT_FALSE(c.InterstitialLoaded());
}

TEST_F(AdsControllerTest, AnswersAfterTheControllerIsGoneAreDropped) {
  Install(AutoOptions());
  AdsController& c = MakeController();
  ASSERT_TRUE(RunUntilLoaded(c));
  c.ShowNormalAd();
  c.ShowNormalAd();
  c.ShowNormalAd();  // an interstitial is on screen
  // Destroyed with the ad still open, so the closing of that ad has no controller left to report
  // to.
  Destroy(c.Object());
  RunSeconds(3);  // its close and the next load answer reach nobody
  EXPECT_EQ(AdsController::Instance, nullptr);
  // With nothing left pending, no late answer can arrive after the test and reach for the
  // destroyed controller.
  EXPECT_EQ(StandInScheduler::PendingCount(), 0u);
}

}  // namespace
