/*
 * Checks what happens when the running character meets gems, power-ups and a flame, and how such
 * objects leave the field again. The touch tests place pool copies to the left of the character,
 * which starts at x = 0 and runs left, and step frames until its state shows the touch. Copies
 * placed 20 or 40 units up are out of its reach and are acted on directly. Load has to come first,
 * since Play, Place and P() use objects that the scene creates.
 */
#include <gtest/gtest.h>

#include "tests/game/player/play_field.h"

using namespace play_test;

namespace {

class ItemsTest : public PlayTest {
 protected:
  // Gem pick-up effects are new copies, named after their template.
  static int Sparkles() {
    // The sparkle is not in the pool's preload list, so the scene is searched by name instead of
    // calling ActiveCopies.
    int n = 0;
    for (const auto& o : Engine::ActiveScene().Objects())
      if (o->Name() == "Test Sparkle" && o->IsActive()) ++n;
    return n;
  }
  // At y = -2.3 a gem of radius 0.28 just clears the ground and lies within the height of the
  // character, which spans -2.6 to -1.7.
  static Vec3 OnGround(float x) { return {x, kGroundTop + 0.3f, 0}; }
};

TEST_F(ItemsTest, TouchingAGemCarriesItWithItsEffect) {
  Load();
  Play();
  SceneObject* gem = Place(T().gem, OnGround(-1.5f));
  ASSERT_TRUE(Engine::RunUntil([] { return P().isHoldingItem; }, 100, kStep));
  EXPECT_EQ(P().collectItem, gem->GetComponent<CollectItem>());
  EXPECT_FLOAT_EQ(P().itemHeavy, 1.5f);
  EXPECT_FALSE(gem->IsActiveSelf());
  EXPECT_TRUE(P().holdObj->Object().IsActiveSelf());
  EXPECT_EQ(Sparkles(), 1);
  Seconds(0.6f);  // the sparkle destroys itself
  EXPECT_EQ(Sparkles(), 0);
}

TEST_F(ItemsTest, ACarryingCharacterDoesNotTouchGems) {
  Load();
  Play();
  Place(T().gem, OnGround(-1.0f));
  ASSERT_TRUE(Engine::RunUntil([] { return P().isHoldingItem; }, 100, kStep));
  LogCapture log;
  SceneObject* second = Place(T().gem, OnGround(-3.0f));
  Seconds(1);  // walks right over it
  // Keeps the next checks from passing for nothing: beyond x = -3.5 the character must have
  // crossed the gem at -3.
  ASSERT_LT(P().Object().Position().x, -3.5f);
  EXPECT_TRUE(second->IsActive());
  EXPECT_FALSE(log.Contains("Player is holding something"));  // the ignore rule hides it
  EXPECT_TRUE(Physics::AreLayersIgnored(P().Object().layer, Layers::Index("Item")));
}

TEST_F(ItemsTest, TwoGemsTouchedInOneStepWarnForTheSecond) {
  Load();
  Play();
  SceneObject* a = Place(T().gem, OnGround(-1.0f));
  SceneObject* b = Place(T().gem, OnGround(-1.0f));
  LogCapture log;
  ASSERT_TRUE(Engine::RunUntil([] { return P().isHoldingItem; }, 100, kStep));
  EXPECT_EQ(log.Count("Player is holding something"), 1);
  EXPECT_NE(a->IsActive(), b->IsActive());  // one taken, one left on the ground
}

TEST_F(ItemsTest, APooledGemHandedOutAgainRefreshesTheIgnoreRule) {
  Load();
  Play();
  SceneObject* gem = Place(T().gem, OnGround(-1.0f));
  ASSERT_TRUE(Engine::RunUntil([] { return P().isHoldingItem; }, 100, kStep));
  // With an empty hand the expected rule is off; the value planted next contradicts it, so the
  // check fails unless the activation refreshes it.
  P().ClearHoldingItem();
  Physics::SetLayersIgnored(P().Object().layer, Layers::Index("Item"), true);  // a stale value
  gem->SetActive(true);
  Step(1);
  EXPECT_FALSE(Physics::AreLayersIgnored(P().Object().layer, Layers::Index("Item")));
}

TEST_F(ItemsTest, PowerUpsWorkWhileCarryingAndPopTheirEffect) {
  Load();
  Play();
  P().AddObject(Place(T().gem, {5, 40, 0})->GetComponent<CollectItem>());
  SceneObject* shield = Place(T().shieldItem, OnGround(-1.0f));
  // Farther left than the shield, so once the boost has started the shield has been touched too.
  SceneObject* speed = Place(T().speedItem, OnGround(-2.0f));
  Audio::ClearStarted();
  ASSERT_TRUE(Engine::RunUntil([] { return P().isBoostingSpeed; }, 100, kStep));
  EXPECT_TRUE(P().usingShield);
  EXPECT_TRUE(P().isHoldingItem);  // the gem stays in the hand
  EXPECT_FALSE(shield->IsActive());
  EXPECT_FALSE(speed->IsActive());
  EXPECT_EQ(ActiveCopies(T().pop), 2);
  EXPECT_EQ(Sounded("t_pickup"), 2);
  EXPECT_EQ(Sounded("t_shield"), 1);
  EXPECT_EQ(Sounded("t_boost"), 1);
}

TEST_F(ItemsTest, AContinueClearsGemsAndThrownObjectsALevelChangeClearsAll) {
  Load();
  Play();
  SceneObject* earlier = Place(T().gem, {5, 40, 0});
  SceneObject* gem = Place(T().gem, {3, 40, 0});
  SceneObject* thrown = Place(T().thrown, {3, 40, 0});
  SceneObject* shield = Place(T().shieldItem, {2, 40, 0});
  SceneObject* speed = Place(T().speedItem, {1, 40, 0});
  Step(1);                    // each registers itself when first enabled
  earlier->SetActive(false);  // collected earlier, waiting in the pool: it pops nothing
  Gm().Continues();
  EXPECT_FALSE(gem->IsActive());
  EXPECT_FALSE(thrown->IsActive());
  EXPECT_EQ(Sparkles(), 1);
  EXPECT_TRUE(shield->IsActive());
  EXPECT_TRUE(speed->IsActive());

  gem->SetActive(true);
  thrown->SetActive(true);
  Step(1);
  Gm().NextLevelListener();
  for (SceneObject* o : {gem, thrown, shield, speed}) EXPECT_FALSE(o->IsActive()) << o->Name();
  EXPECT_EQ(ActiveCopies(T().pop), 2);
}

TEST_F(ItemsTest, DealDamageKillsOnlyWhilePlaying) {
  Load();
  SceneObject* flame = Place(T().flame, {0, kStandY, 0});
  Step(5);  // touching on the menu
  EXPECT_EQ(Gm().State, GameState::Menu);
  // Switched off before the run starts, or the character would already stand in the flame when
  // playing begins.
  flame->SetActive(false);
  Play();
  Gm().Pause();  // no physics steps while paused: hand it the touch directly
  flame->SetActive(true);
  flame->GetComponent<DealDamage>()->OnContactBegin(*P().GetComponent<Collider>());
  EXPECT_EQ(Gm().State, GameState::Pause);
  EXPECT_TRUE(P().isPlaying);
  Gm().UnPause();
  flame->SetActive(false);
  // One step with the flame off ends the old contact, so switching it on again begins a new one
  // while playing.
  Step(1);
  flame->SetActive(true);
  Step(2);
  EXPECT_EQ(Gm().State, GameState::GameOver);
}

TEST_F(ItemsTest, AutoDisableCountsScaledTimeFromEachActivation) {
  Load(NoCharacter());
  SceneObject* flame = Place(T().flame, {0, 20, 0});  // delay 4, not destroyed
  Seconds(2);
  Time::SetScale(0);
  Seconds(5);  // paused: the wait stands still
  Time::SetScale(1);
  EXPECT_TRUE(flame->IsActive());
  // Makes 2 + 1.96 = 3.96 s of scaled time, just short of the delay of 4; the next 0.06 s passes
  // it at 4.02.
  Seconds(1.96f);
  EXPECT_TRUE(flame->IsActive());
  Seconds(0.06f);
  EXPECT_FALSE(flame->IsActive());
  EXPECT_FALSE(flame->IsDestroyed());

  // Handed out again by the pool, a copy lives its full delay again.
  flame->SetActive(true);
  Seconds(3.9f);
  EXPECT_TRUE(flame->IsActive());
  Seconds(0.2f);
  EXPECT_FALSE(flame->IsActive());

  // With `destroy`, the object goes away.
  Ref<SceneObject> sparkle = Instantiate(*T().sparkle, {}, Quat::Identity());
  // The delay is 0.5 s: the object still lives at 0.46 s and is gone at 0.52 s, when the Ref turns
  // false.
  Seconds(0.46f);
  EXPECT_TRUE(sparkle);
  Seconds(0.06f);
  EXPECT_FALSE(sparkle);
}

}  // namespace
