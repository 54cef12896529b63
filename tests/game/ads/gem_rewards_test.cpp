#include <gtest/gtest.h>

#include "engine/ui.h"
#include "game/core/global_value.h"
#include "game/ui/oravo_ad_ui.h"
#include "game/ui/update_gem_ui.h"
#include "platform/sdk/ad_overlay.h"
#include "tests/game/ads/ads_fixture.h"

namespace {

// The rewarded-ad prompt and the gem page against the stand-ins and a live controller.
class GemRewardsTest : public AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    GlobalValue::ResetInMemory();
    DailyAdLimitManager::clockForTests = [] { return std::string("2024-06-01"); };
    Install(AutoOptions());
    controller = &MakeController();
    limit = Make("DailyAdLimitManager").AddComponent<DailyAdLimitManager>();

    // Built switched off, the way the scene has it, so its creation step sees its fields.
    SceneObject& root = Make("OravoAds");
    root.SetActive(false);
    root.AddComponent<Canvas>();
    prompt = root.AddComponent<OravoAdUI>();
    ask = &Make("AskWatch", &root);
    message = &Make("RewardMessage", &root);
    prompt->AskWatch = ask;
    prompt->RewardMessage = message;
    rewardLabel = Make("Reward", ask).AddComponent<Label>();
    rewardLabel->text = "+";
    prompt->rewardedTxts = {rewardLabel};
    root.SetActive(true);
    ASSERT_TRUE(RunUntilLoaded(*controller));
  }
  void TearDown() override {
    AdsFixture::TearDown();
    GlobalValue::ResetInMemory();
  }

  // Another screen asks for a rewarded ad and earns it (a continue bought with an ad).
  void EarnRewardElsewhere() {
    ASSERT_TRUE(Engine::RunUntil([&] { return controller->isRewardedAdReady(); }, 300, kDt));
    bool earned = false;
    AdsController::onFinishAd->Add(&earned, [&] { earned = true; });
    controller->ShowRewardedVideo();
    RunSeconds(2.5f);
    AdsController::onFinishAd->RemoveAll(&earned);
    ASSERT_TRUE(earned);
  }

  AdsController* controller = nullptr;
  DailyAdLimitManager* limit = nullptr;
  OravoAdUI* prompt = nullptr;
  SceneObject* ask = nullptr;
  SceneObject* message = nullptr;
  Label* rewardLabel = nullptr;
};

TEST_F(GemRewardsTest, PromptAppendsTheRewardToItsLabelsAndStartsClosed) {
  EXPECT_EQ(rewardLabel->text, "+2");
  EXPECT_FALSE(ask->IsActiveSelf());
  EXPECT_FALSE(message->IsActiveSelf());
  prompt->ShowAsk();
  EXPECT_TRUE(ask->IsActiveSelf());
}

TEST_F(GemRewardsTest, AnEarnedRewardThePromptAskedForPaysOnce) {
  prompt->ShowAsk();
  prompt->ShowRewardAd();
  EXPECT_TRUE(prompt->IsAwaitingReward());
  RunSeconds(2.5f);
  EXPECT_EQ(GlobalValue::GemsAll(), 2);
  EXPECT_TRUE(message->IsActiveSelf());
  EXPECT_FALSE(ask->IsActiveSelf());
  EXPECT_FALSE(prompt->IsAwaitingReward());
  EXPECT_EQ(limit->GetWatchedAdsToday(), 1);

  EarnRewardElsewhere();
  EXPECT_EQ(GlobalValue::GemsAll(), 2);
}

// A request of the prompt that ends without a reward must not leave it waiting: the next
// reward of another screen would pay its gems too.
TEST_F(GemRewardsTest, ARequestWithoutRewardDoesNotPayForTheNextRewardOfAnotherScreen) {
  // No ad ready.
  ads->options.fillRate = 0;
  controller->ShowRewardedVideo();  // uses up the loaded ad; the reload finds no fill
  ASSERT_NE(ads->ShowingAd(), nullptr);
  ads->ShowingAd()->Close();
  RunSeconds(1);
  ASSERT_FALSE(controller->isRewardedAdReady());
  prompt->ShowRewardAd();
  EXPECT_FALSE(prompt->IsAwaitingReward());

  // Closed early.
  ads->options.fillRate = 1;
  controller->ShowRewardedVideo();  // fails, and asks for a load that fills
  RunSeconds(0.6f);
  ASSERT_TRUE(controller->isRewardedAdReady());
  prompt->ShowRewardAd();
  EXPECT_TRUE(prompt->IsAwaitingReward());
  Frames(5);
  ads->ShowingAd()->Close();
  Frames(2);
  EXPECT_FALSE(prompt->IsAwaitingReward());

  EarnRewardElsewhere();
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  EXPECT_FALSE(message->IsActiveSelf());
}

// A press of WATCH AD with no ad ready (consent declined loads none at start) must not pass
// without a word; the line goes once the player has had time to read it.
TEST_F(GemRewardsTest, ARequestThatFindsNoAdSaysSoForAWhile) {
  Label* noAd = Make("NoAdText", ask).AddComponent<Label>();
  prompt->noAdTxts = {noAd};
  ads->options.fillRate = 0;
  controller->ShowRewardedVideo();  // uses up the loaded ad; the reload finds no fill
  ASSERT_NE(ads->ShowingAd(), nullptr);
  ads->ShowingAd()->Close();
  RunSeconds(1);
  ASSERT_FALSE(controller->isRewardedAdReady());

  prompt->ShowAsk();
  prompt->ShowRewardAd();
  EXPECT_EQ(noAd->text, OravoAdUI::kNoAdText);
  RunSeconds(prompt->noAdSeconds + 0.1f);
  EXPECT_EQ(noAd->text, "");

  prompt->ShowRewardAd();
  EXPECT_EQ(noAd->text, OravoAdUI::kNoAdText);
  prompt->ShowAsk();  // asked again: a fresh question
  EXPECT_EQ(noAd->text, "");

  // An ad that is there says nothing.
  ads->options.fillRate = 1;
  controller->ShowRewardedVideo();  // fails, and asks for a load that fills
  RunSeconds(0.6f);
  ASSERT_TRUE(controller->isRewardedAdReady());
  prompt->ShowRewardAd();
  EXPECT_EQ(noAd->text, "");
}

TEST_F(GemRewardsTest, GemPageGreysItsButtonAtTheCapAndShowsWhatRemains) {
  SceneObject& page = Make("GemsPage");
  auto* gems = page.AddComponent<UpdateGemUI>();
  gems->priceTxt = Make("Balance", &page).AddComponent<Label>();
  SceneObject& buttonObj = Make("WatchAdGemsButton", &page);
  auto* image = buttonObj.AddComponent<UiImage>();
  image->color = {0.8f, 0.6f, 0.2f, 1};
  auto* button = buttonObj.AddComponent<Button>();
  button->targetImage = image;
  gems->adsWatchButton = button;
  gems->remainingAdsText = Make("Remaining", &page).AddComponent<Label>();
  gems->remainingAdsText->text = "Remaining: 5";
  Frames(1);
  EXPECT_EQ(gems->priceTxt->text, "x0");
  EXPECT_TRUE(button->interactable);

  for (int i = 0; i < 4; ++i) AdsController::onFinishAd->Raise();
  EXPECT_EQ(gems->remainingAdsText->text, "Remaining: 1");
  EXPECT_TRUE(button->interactable);
  AdsController::onFinishAd->Raise();
  EXPECT_EQ(gems->remainingAdsText->text, "No more ads today: back tomorrow");
  EXPECT_FALSE(button->interactable);
  EXPECT_EQ(image->color, (Color{0.4f, 0.3f, 0.1f, 1}));

  // At the cap its own handler shows nothing, even with an ad ready.
  ASSERT_TRUE(controller->isRewardedAdReady());
  button->interactable = true;
  button->Click();
  EXPECT_EQ(ads->ShowingAd(), nullptr);

  GlobalValue::SetGemsAll(7);
  Frames(1);
  EXPECT_EQ(gems->priceTxt->text, "x7");
}

}  // namespace
