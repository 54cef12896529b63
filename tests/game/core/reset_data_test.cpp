/*
 * Checks that a reset empties the saved store and reloads the active scene within the call, while
 * GlobalValue's in-memory fields keep their values. The test fills keys through GlobalValue and
 * directly through LocalPrefs, so keys that GlobalValue did not write must go too.
 */
#include "game/core/reset_data.h"

#include <gtest/gtest.h>

#include "engine/local_prefs.h"
#include "game/core/global_value.h"
#include "tests/support/engine_fixture.h"

namespace {

class ResetDataTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GlobalValue::ResetInMemory();
  }
  void TearDown() override {
    GlobalValue::ResetInMemory();
    EngineTest::TearDown();
  }
};

TEST_F(ResetDataTest, WipesEveryKeyAndReloadsAtOnceKeepingInMemoryValues) {
  Scenes::Register("reset-test", 11,
                   [](Scene& s) { s.CreateObject("Reset").AddComponent<ResetData>(); });
  ASSERT_TRUE(Scenes::Load("reset-test"));
  GlobalValue::SetGemsAll(40);
  GlobalValue::UnlockCharacter(5);
  GlobalValue::SetAllDataClear(true);
  LocalPrefs::SetInt("DailyAdCount", 3);
  LocalPrefs::SetFloat("BestTimeSeconds", 12.5f);
  GlobalValue::isPlayed = true;
  GlobalValue::isMusic = false;

  ResetData* reset = Scene::FindFirst<ResetData>();
  // The id is copied out as a number because the reload destroys this object, and `reset` must not
  // be used after the call below.
  const uint32_t oldId = reset->Object().Id();
  const int switches = Scenes::SwitchCount();
  reset->Reset();
  // No frame runs between the call and this check, so the switch took place inside Reset itself.
  EXPECT_EQ(Scenes::SwitchCount(), switches + 1);
  EXPECT_EQ(Engine::ActiveScene().Name(), "reset-test");
  EXPECT_NE(Scene::FindFirst<ResetData>()->Object().Id(), oldId);

  for (const char* key : {"GemsAll", "Player5", "allDataClear", "DailyAdCount", "BestTimeSeconds"})
    EXPECT_FALSE(LocalPrefs::HasKey(key)) << key;
  EXPECT_FALSE(GlobalValue::allDataClear()) << "the next boot grants no starting gems";
  EXPECT_TRUE(GlobalValue::isPlayed);
  EXPECT_FALSE(GlobalValue::isMusic);
}

}  // namespace
