// The ads controller and the daily cap. Both survive scene loads and must exist once for the
// app's life, so a reload of the game scene builds neither again.
#include <string>

#include "content/content.h"
#include "engine/assets.h"
#include "engine/json_fields.h"
#include "game/ads/ads_controller.h"
#include "game/ads/daily_ad_limit_manager.h"

namespace {

struct AdsSettings {
  bool useTestIds = true;
  int32_t b4showFullAds = 3;
  std::string rewardedAndroidProd, rewardedIosProd, rewardedAndroidTest, rewardedIosTest;
  std::string interstitialAndroidProd, interstitialIosProd, interstitialAndroidTest,
      interstitialIosTest;
};

void from_json(const nlohmann::json& j, AdsSettings& s) {
  j.at("useTestIds").get_to(s.useTestIds);
  JsonFields::Read(j, "b4showFullAds", s.b4showFullAds, JsonFields::Need::Required);
  if (s.b4showFullAds < 1)
    JsonFields::Fail(j.at("b4showFullAds"),
                     fmt::format("must be at least 1, but is {}", s.b4showFullAds));
  j.at("RewardedAd_Android_Prod_ID").get_to(s.rewardedAndroidProd);
  j.at("RewardedAd_IOS_Prod_ID").get_to(s.rewardedIosProd);
  j.at("RewardedAd_Android_Test_ID").get_to(s.rewardedAndroidTest);
  j.at("RewardedAd_IOS_Test_ID").get_to(s.rewardedIosTest);
  j.at("InterstitialAd_Android_Prod_ID").get_to(s.interstitialAndroidProd);
  j.at("InterstitialAd_IOS_Prod_ID").get_to(s.interstitialIosProd);
  j.at("InterstitialAd_Android_Test_ID").get_to(s.interstitialAndroidTest);
  j.at("InterstitialAd_IOS_Test_ID").get_to(s.interstitialIosTest);
}

void Configure(AdsController& c) {
  AdsSettings s;
  if (!Assets::Load("ads", s)) {
    // The loader has named the file and field. Without trusted settings, only the test units
    // (the component's defaults) are asked for.
    c.useTestIds = true;
    return;
  }
  c.useTestIds = s.useTestIds;
  c.b4showFullAds = s.b4showFullAds;
  c.RewardedAd_Android_Prod_ID = s.rewardedAndroidProd;
  c.RewardedAd_IOS_Prod_ID = s.rewardedIosProd;
  c.RewardedAd_Android_Test_ID = s.rewardedAndroidTest;
  c.RewardedAd_IOS_Test_ID = s.rewardedIosTest;
  c.InterstitialAd_Android_Prod_ID = s.interstitialAndroidProd;
  c.InterstitialAd_IOS_Prod_ID = s.interstitialIosProd;
  c.InterstitialAd_Android_Test_ID = s.interstitialAndroidTest;
  c.InterstitialAd_IOS_Test_ID = s.interstitialIosTest;
}

}  // namespace

void BuildAds(Scene& /*scene*/, DemoRefs& /*refs*/) {
  // Made straight in the kept scene: they go live at once and never move out of the scene
  // under construction while its objects are being brought to life. Each also marks itself to
  // survive loads when created.
  Scene& kept = Engine::KeptScene();
  if (!AdsController::Instance) {
    SceneObject& o = kept.CreateObject("AdsController");
    o.SetActive(false);  // configured before its creation step
    Configure(*o.AddComponent<AdsController>());
    o.SetActive(true);
  }
  if (!DailyAdLimitManager::Instance)
    kept.CreateObject("DailyAdLimitManager").AddComponent<DailyAdLimitManager>();
}
