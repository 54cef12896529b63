/*
 * Checks GlobalValue against LocalPrefs from both sides: a value set through one is read back
 * through the other, so key names and stored forms are pinned along with the results. Two kinds of
 * state are involved, the preference store and GlobalValue's in-memory fields, and the fixture
 * resets the fields around each test. One test opens and closes a real file to see what survives
 * leaving memory. Another moves character keys from name numbers to id numbers and runs the move
 * twice, because a repeat must change nothing.
 */
#include "game/core/global_value.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/local_prefs.h"
#include "engine/template.h"
#include "tests/support/engine_fixture.h"

namespace {

// The in-memory fields are static, so a value left by one test would show up in the next. The
// reset runs inside the engine's own set-up and tear-down, while the engine fixture is in place.
class GlobalValueTest : public EngineTest {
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

TEST_F(GlobalValueTest, StoredBoolsAreTrueOnlyForExactlyOne) {
  struct Case {
    int stored;
    bool expected;
  };
  // The values 2 and -1 are the telling cases: a plain non-zero test would read both as true.
  for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.stored);
    LocalPrefs::SetInt("allDataClear", c.stored);
    LocalPrefs::SetInt("Player7", c.stored);
    EXPECT_EQ(GlobalValue::allDataClear(), c.expected);
    EXPECT_EQ(GlobalValue::CheckUnlockCharacter(7), c.expected);
  }
  // A float under the key is not an integer 1.
  LocalPrefs::SetFloat("allDataClear", 1.0f);
  EXPECT_FALSE(GlobalValue::allDataClear());
}

// The gem count is read every frame and kept between changes of the store: every kind of
// change shows at the next read.
TEST_F(GlobalValueTest, TheGemCountFollowsEveryChangeOfTheStore) {
  // The process id keeps test processes running side by side out of each other's file, and the
  // remove drops a file left behind under the same name.
  const std::string path = ::testing::TempDir() + "gems_follow_prefs-" + std::to_string(::getpid()) + ".json";
  std::remove(path.c_str());
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  GlobalValue::SetGemsAll(5);
  EXPECT_EQ(GlobalValue::GemsAll(), 5);
  // This write goes round SetGemsAll, so a kept count refreshed only by its own setter would still
  // answer 5.
  LocalPrefs::SetInt("GemsAll", 6);
  EXPECT_EQ(GlobalValue::GemsAll(), 6);
  LocalPrefs::SetFloat("GemsAll", 7.0f);  // not an integer: no gems
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  // The count is already 0 after the float, so a new value is needed before the delete can be seen
  // to have an effect.
  GlobalValue::SetGemsAll(8);
  LocalPrefs::DeleteKey("GemsAll");
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  GlobalValue::SetGemsAll(9);
  LocalPrefs::DeleteAll();
  EXPECT_EQ(GlobalValue::GemsAll(), 0);

  LocalPrefs::Open(path);
  GlobalValue::SetGemsAll(11);
  EXPECT_EQ(GlobalValue::GemsAll(), 11);
  LocalPrefs::Close();  // saved, and gone from memory
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  // The 11 can only come from the file now, which proves that Close wrote it before emptying
  // memory.
  LocalPrefs::Open(path);
  EXPECT_EQ(GlobalValue::GemsAll(), 11);
  LocalPrefs::Close();
  std::remove(path.c_str());
}

TEST_F(GlobalValueTest, BoolWritesStoreOneAndZero) {
  GlobalValue::SetAllDataClear(true);
  // The fallback -5 is neither 1 nor 0, so a missing key cannot pass for a stored bool.
  EXPECT_EQ(LocalPrefs::GetInt("allDataClear", -5), 1);
  GlobalValue::SetAllDataClear(false);
  EXPECT_EQ(LocalPrefs::GetInt("allDataClear", -5), 0);
}

TEST_F(GlobalValueTest, UnlockKeysCarryTheSignedIdentity) {
  EXPECT_FALSE(GlobalValue::CheckUnlockCharacter(-42));
  GlobalValue::UnlockCharacter(-42);
  // The key is "Player" followed by the number with its sign, so -42 and 42 unlock separately.
  EXPECT_EQ(LocalPrefs::GetInt("Player-42"), 1);
  EXPECT_TRUE(GlobalValue::CheckUnlockCharacter(-42));
  EXPECT_FALSE(GlobalValue::CheckUnlockCharacter(42));

  LocalPrefs::SetInt("Player7", 1);
  EXPECT_TRUE(GlobalValue::CheckUnlockCharacter(7));
  EXPECT_EQ(GlobalValue::UnlockKey(12345), "Player12345");
}

// Characters were keyed by their template's name before they had ids.
TEST_F(GlobalValueTest, CharacterKeysSavedUnderTheNameMoveToTheOwnNumberOnceAndOnlyThere) {
  const auto recipe = [](SceneObject&) {};
  const Template* moved = Templates::Add("Keys Moved", "Keys moved-id", recipe);
  // Without an id text of its own, this template takes its number from its name. Old key and new
  // key are then the same, and nothing has to move.
  const Template* same = Templates::Add("Keys Same", recipe);
  // Two characters that swapped names: each name's number is the other's own key.
  const Template* a = Templates::Add("Keys B", "Keys A", recipe);
  const Template* b = Templates::Add("Keys A", "Keys B", recipe);
  const std::vector<const Template*> roster = {moved, same, a, b};

  // This is the number an older save used, made from the name instead of from the id text.
  const int32_t movedOld = Template::IdOf("Keys Moved");
  GlobalValue::UnlockCharacter(movedOld);
  GlobalValue::SetPickedCharacter(movedOld);
  GlobalValue::UnlockCharacter(same->Id());
  GlobalValue::UnlockCharacter(a->Id());

  // Only `moved` counts. The key under a's id equals the number of b's name, so moving it as if it
  // were b's old key would take a's unlock away and hand it to b; a number that is some
  // character's own key therefore stays put.
  EXPECT_EQ(GlobalValue::MigrateCharacterKeys(roster), 1);
  EXPECT_TRUE(GlobalValue::CheckUnlockCharacter(moved->Id()));
  EXPECT_EQ(GlobalValue::PickedCharacter(), moved->Id());
  EXPECT_FALSE(LocalPrefs::HasKey(GlobalValue::UnlockKey(movedOld)));
  EXPECT_TRUE(GlobalValue::CheckUnlockCharacter(same->Id()));
  EXPECT_TRUE(GlobalValue::CheckUnlockCharacter(a->Id()));
  EXPECT_FALSE(GlobalValue::CheckUnlockCharacter(b->Id())) << "a's key is not b's old one";

  // Comparing the whole store, not just the return value, catches a second run that rewrites or
  // drops a key while still reporting 0.
  const std::string once = LocalPrefs::Contents();
  EXPECT_EQ(GlobalValue::MigrateCharacterKeys(roster), 0);
  EXPECT_EQ(LocalPrefs::Contents(), once);
}

TEST_F(GlobalValueTest, StoredIntegersReadZeroWhenAbsentAndRoundTrip) {
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  EXPECT_EQ(GlobalValue::BestScore(), 0);
  EXPECT_EQ(GlobalValue::PickedCharacter(), 0);
  GlobalValue::SetGemsAll(37);
  // Negative numbers come back unchanged, so these setters do not clamp at zero.
  GlobalValue::SetBestScore(-3);
  GlobalValue::SetPickedCharacter(-123456789);
  EXPECT_EQ(LocalPrefs::GetInt("GemsAll"), 37);
  EXPECT_EQ(LocalPrefs::GetInt("BestScore"), -3);
  EXPECT_EQ(LocalPrefs::GetInt("PickedCharacter"), -123456789);
}

TEST_F(GlobalValueTest, InMemoryValuesStartAtTheirDefaults) {
  // These fields are first moved away from the values expected below, so a reset that skipped one
  // of them would fail.
  GlobalValue::isSound = false;
  GlobalValue::isMusic = false;
  GlobalValue::isPlayed = true;
  GlobalValue::rewardedVideoAd = 9;
  GlobalValue::characterShield = true;
  GlobalValue::ResetInMemory();
  EXPECT_EQ(GlobalValue::Character.Get(), "Character");
  EXPECT_TRUE(GlobalValue::isSound);
  EXPECT_TRUE(GlobalValue::isMusic);
  EXPECT_FALSE(GlobalValue::isRestart);
  EXPECT_FALSE(GlobalValue::isPlayingVideo);
  EXPECT_FALSE(GlobalValue::isPlayed);
  EXPECT_EQ(GlobalValue::rewardedVideoAd, 2);
  EXPECT_EQ(GlobalValue::characterSpeed, 0);
  EXPECT_FALSE(GlobalValue::characterShield);
}

TEST_F(GlobalValueTest, InMemoryValuesSurviveASceneReload) {
  Scenes::Register("gv-reload", 8, [](Scene& s) { s.CreateObject("Something"); });
  ASSERT_TRUE(Scenes::Load("gv-reload"));
  GlobalValue::isPlayed = true;
  GlobalValue::isSound = false;
  GlobalValue::isMusic = false;
  Scenes::Reload();
  // Reload only asks for the switch, and a later frame carries it out. The count is read before
  // running frames, so the wait ends at that very switch.
  const int switches = Scenes::SwitchCount();
  ASSERT_TRUE(Engine::RunUntil([&] { return Scenes::SwitchCount() > switches; }, 30, kDt));
  EXPECT_TRUE(GlobalValue::isPlayed);
  EXPECT_FALSE(GlobalValue::isSound);
  EXPECT_FALSE(GlobalValue::isMusic);
}

}  // namespace
