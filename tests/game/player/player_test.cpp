#include <gtest/gtest.h>

#include <cmath>

#include "game/ui/controller_ui.h"
#include "tests/game/player/play_field.h"

using namespace play_test;

namespace {

class PlayerTest : public PlayTest {
 protected:
  // Runs from the current spot and returns once the character's speed has settled.
  static void Settle() { Step(250); }
  static CollectItem* GemInHand() {
    SceneObject* gem = Place(T().gem, {3, 40, 0});  // far away: only handed over
    auto* item = gem->GetComponent<CollectItem>();
    P().AddObject(item);
    return item;
  }
};

TEST_F(PlayerTest, RampsFromRestToSevenUnitsPerSecondLeft) {
  Load();
  Play();
  // A tap before the first physics step finds a speed of exactly 0: nothing to turn.
  ControllerUI::onClick->Raise();
  Step(11);
  EXPECT_NEAR(P().velocity.x, -2.91f, 0.005f);
  Step(1);
  EXPECT_NEAR(P().velocity.x, -3.10f, 0.005f);
  Settle();  // by now a turn marker may have turned it: compare sizes
  EXPECT_NEAR(std::abs(P().velocity.x), 7.0f, 0.001f);
  EXPECT_NEAR(std::abs(P().rig->Velocity().x), 7.0f, 0.01f);  // the body after its world step
}

TEST_F(PlayerTest, TapTurnsKeepingTheSpeedAndSkidsOnlyPastThree) {
  struct Case {
    int steps;
    bool skid;
  };
  for (const Case c : {Case{11, false}, Case{12, true}, Case{150, true}}) {
    SCOPED_TRACE(c.steps);
    Load();
    Play();
    Step(c.steps);
    const float before = P().velocity.x;
    ControllerUI::onClick->Raise();
    EXPECT_FLOAT_EQ(P().velocity.x, -before);
    EXPECT_TRUE(P().isFacingRight());
    EXPECT_EQ(P().skidFX->IsActiveSelf(), c.skid);
    if (c.skid) {
      EXPECT_EQ(P().skidFX->Rotation(), Quat::FromY(0));
    }
    // The next step runs at the same size in the new direction.
    Step(1);
    EXPECT_GT(P().velocity.x, 0);
  }
}

TEST_F(PlayerTest, TapsAreIgnoredBeforeTheRunAndAfterDeath) {
  Load();
  Step(20);
  EXPECT_EQ(P().velocity.x, 0);  // idle: no steps act
  Play();
  Step(50);
  P().KillPlayer();
  const float v = P().velocity.x;
  ControllerUI::onClick->Raise();
  EXPECT_EQ(P().velocity.x, v);
  EXPECT_FALSE(ControllerUI::onClick->Contains(&P()));
}

TEST_F(PlayerTest, CarryingAndBoostingScaleTheRunningSpeed) {
  Load(NoThrowZone());
  Play();
  Settle();  // the markers turn it now and then: compare sizes
  GemInHand();
  Settle();
  EXPECT_NEAR(std::abs(P().velocity.x), 7.0f / 1.5f, 0.01f);  // about 4.67
  P().ClearHoldingItem();
  P().BoostSpeed(2, 3);
  Step(125);
  EXPECT_NEAR(std::abs(P().velocity.x), 14.0f, 0.05f);
  EXPECT_FLOAT_EQ(P().anim->speed, 2);
  EXPECT_FLOAT_EQ(P().runSoundSFX->pitch, 2);
  Seconds(0.6f);
  EXPECT_FALSE(P().isBoostingSpeed);
  EXPECT_FLOAT_EQ(P().multipleSpeed, 1);
  EXPECT_FLOAT_EQ(P().anim->speed, 1);
  EXPECT_FLOAT_EQ(P().runSoundSFX->pitch, 1.5f);
}

TEST_F(PlayerTest, BoostsNeverMultiplyAndAnEarlyStopDoesNotCutALaterBoost) {
  Load();
  Play();
  P().BoostSpeed(2, 3);
  Seconds(1);
  P().BoostSpeed(2, 3);  // restarts: the old multiplier comes back first
  EXPECT_FLOAT_EQ(P().multipleSpeed, 2);
  Seconds(2.5f);
  EXPECT_TRUE(P().isBoostingSpeed);  // the first timer would have ended it by now
  Seconds(0.6f);
  EXPECT_FALSE(P().isBoostingSpeed);
  EXPECT_FLOAT_EQ(P().multipleSpeed, 1);

  // The level change ends a boost early; a boost taken right after lives its full time.
  P().BoostSpeed(2, 3);
  Seconds(1);
  P().StopBoostSpeed();
  P().BoostSpeed(2, 3);
  Seconds(2.5f);
  EXPECT_TRUE(P().isBoostingSpeed);
  EXPECT_FLOAT_EQ(P().multipleSpeed, 2);
}

TEST_F(PlayerTest, BankingAddsTheGemsShowsTheTextThrowsLeftAndTurnsRight) {
  Load(CharacterAt(-3.0f));
  GlobalValue::SetGemsAll(5);
  Play();
  GemInHand();
  Audio::ClearStarted();
  ASSERT_TRUE(Engine::RunUntil([] { return P().isFacingRight(); }, 200, kStep));
  EXPECT_EQ(GlobalValue::GemsAll(), 7);
  EXPECT_EQ(Gm().GemsCollect, 2);
  EXPECT_FALSE(P().isHoldingItem);
  EXPECT_FLOAT_EQ(P().itemHeavy, 1);
  EXPECT_FALSE(P().holdObj->Object().IsActiveSelf());
  EXPECT_EQ(Sounded("t_collect"), 1);
  ASSERT_EQ(Labels(), std::vector<std::string>{"+2 GEMS"});

  // The thrown copy: placed at the hand, out of the character's layer, solid, flying left.
  SceneObject* thrown = nullptr;
  for (SceneObject* o : SpawnSystemHelper::instance->instantiatedObjects[T().thrown->Id()])
    if (o->IsActive()) thrown = o;
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->layer, Layers::Index("IgnorePlayer"));
  EXPECT_FALSE(thrown->GetComponent<Collider>()->IsTrigger());
  EXPECT_FALSE(thrown->GetComponent<Body>()->IsKinematic());
  const Vec2 v = thrown->GetComponent<Body>()->Velocity();
  EXPECT_FLOAT_EQ(v.x, -5);
  EXPECT_FLOAT_EQ(v.y, 2);
}

TEST_F(PlayerTest, NoBankingRunningRightOrTurningInsideTheZone) {
  // A lone throw zone in the middle, entered from the left.
  FieldOptions o = CharacterAt(-4.0f);
  o.zones = false;
  o.extra = [](Scene& scene) {
    SceneObject& z = scene.CreateObject("TriggerThrow");
    z.tag = "TriggerThrow";
    z.localPosition = {-2, kGroundTop + 0.6f, 0};
    auto* c = z.AddComponent<Collider>();
    c->size = {1.0f, 1.2f};
    c->SetTrigger(true);
  };
  Load(o);
  Play();
  P().velocity.x = 0.01f;  // heading right
  GemInHand();
  ASSERT_TRUE(Engine::RunUntil([] { return P().Object().Position().x > -2.2f; }, 200, kStep));
  EXPECT_TRUE(P().isHoldingItem);
  ControllerUI::onClick->Raise();  // turning inside the zone: contact goes on, no new entry
  Step(3);
  EXPECT_TRUE(P().isHoldingItem);
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  EXPECT_EQ(Gm().GemsCollect, 0);
}

TEST_F(PlayerTest, EmptyHandsTurnAtTheZoneEdge) {
  Load(CharacterAt(-4.0f));
  Play();
  ASSERT_TRUE(Engine::RunUntil([] { return P().isFacingRight(); }, 200, kStep));
  EXPECT_GT(P().Object().Position().x, kZoneX + 0.5f);  // turned on touching, not inside
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
}

TEST_F(PlayerTest, TurnMarkersTurnOnlyWhileAhead) {
  Load(CharacterAt(4.5f));
  Play();
  P().velocity.x = 0.01f;  // heading right
  ASSERT_TRUE(Engine::RunUntil([] { return !P().isFacingRight(); }, 300, kStep));
  const float turnedAt = P().Object().Position().x;
  EXPECT_LT(turnedAt, 6.0f);
  Step(60);  // walks out of the marker without turning again
  EXPECT_FALSE(P().isFacingRight());
  EXPECT_LT(P().Object().Position().x, turnedAt - 1);
}

TEST_F(PlayerTest, AFastCharacterStillTurnsAtAMarker) {
  // A boosted character covers a marker's half-width before its first stay call.
  Load(CharacterAt(4.5f));
  Play();
  P().velocity.x = 0.01f;  // heading right
  P().BoostSpeed(2, 30);  // the game's boost: 14 units per second
  ASSERT_TRUE(Engine::RunUntil([] { return !P().isFacingRight(); }, 300, kStep));
  Step(120);
  EXPECT_FALSE(P().isFacingRight());
  EXPECT_LT(P().Object().Position().x, 6.0f) << "it never runs past the marker";
}

TEST_F(PlayerTest, ATapInsideTheMarkerThatTurnedItIsTurnedBackOntoTheField) {
  // Found by the bot: a boosted character tapped back towards the edge while still inside the
  // marker that had just turned it ran off the field, where nothing can end the run.
  for (const float boost : {1.0f, 2.0f}) {
    SCOPED_TRACE(boost);
    Load(CharacterAt(4.5f));
    Play();
    P().velocity.x = 0.01f;  // heading right
    P().BoostSpeed(boost, 30);
    ASSERT_TRUE(Engine::RunUntil([] { return !P().isFacingRight(); }, 300, kStep));
    P().Flip();  // the player's tap, one step after the marker turned it
    Step(120);
    EXPECT_LT(P().Object().Position().x, 6.0f) << "it stays on the field";
    EXPECT_GT(P().Object().Position().y, kGroundTop - 1);
  }
}

TEST_F(PlayerTest, ShieldShowsForAllButTheLastSecond) {
  struct Case {
    float delay;
    float hiddenAfter;  // seconds until "using" is false
    float protects;     // seconds until usingShield is false
  };
  for (const Case c : {Case{5, 4, 5}, Case{0.5f, 0.02f, 1.02f}}) {
    SCOPED_TRACE(c.delay);
    Load();
    Play();
    P().ActiveShield(c.delay);
    EXPECT_TRUE(P().usingShield);
    EXPECT_TRUE(P().shieldObj->GetBool("using"));
    Seconds(c.hiddenAfter - 0.02f);
    if (c.hiddenAfter > 0.05f) {
      EXPECT_TRUE(P().shieldObj->GetBool("using"));
    }
    Seconds(0.04f);
    EXPECT_FALSE(P().shieldObj->GetBool("using"));
    EXPECT_TRUE(P().usingShield);
    Seconds(c.protects - c.hiddenAfter - 0.04f);
    EXPECT_TRUE(P().usingShield);
    Seconds(0.04f);
    EXPECT_FALSE(P().usingShield);
  }
}

TEST_F(PlayerTest, ASecondShieldRestartsTheFullTime) {
  Load();
  Play();
  P().ActiveShield(5);
  Seconds(3);
  P().ActiveShield(5);
  Seconds(4.5f);
  EXPECT_TRUE(P().usingShield);
  Seconds(0.6f);
  EXPECT_FALSE(P().usingShield);
}

TEST_F(PlayerTest, HitsRefusedByGodModeAbsorbedByShieldOtherwiseDeath) {
  Load();
  Play();
  Step(30);
  Gm().godMode = true;
  P().KillPlayer();
  EXPECT_TRUE(P().isPlaying);
  EXPECT_EQ(Labels(), std::vector<std::string>{"I'M A GOD!!!"});

  Gm().godMode = false;
  P().ActiveShield(5);
  P().KillPlayer();
  EXPECT_TRUE(P().isPlaying);
  EXPECT_FALSE(P().usingShield);
  EXPECT_FALSE(P().shieldObj->GetBool("using"));
  Seconds(6);  // the stopped routine does not come back
  EXPECT_TRUE(P().isPlaying);

  Audio::ClearStarted();
  GemInHand();
  P().KillPlayer();
  EXPECT_FALSE(P().isPlaying);
  EXPECT_FALSE(P().IsEnabled());
  EXPECT_EQ(Gm().State, GameState::GameOver);
  EXPECT_TRUE(P().anim->GetBool(Player::IS_DEAD));
  EXPECT_FALSE(P().anim->GetBool(Player::IS_RUNNING));
  EXPECT_TRUE(P().deadFX->IsActiveSelf());
  EXPECT_EQ(Sounded("t_death"), 1);
  EXPECT_FALSE(P().runSoundSFX->IsPlaying());  // IGameOver stops the footsteps
  // The carried item flew off without gems.
  EXPECT_FALSE(P().isHoldingItem);
  EXPECT_EQ(ActiveCopies(T().thrown), 1);
  EXPECT_EQ(GlobalValue::GemsAll(), 0);
  EXPECT_EQ(Gm().GemsCollect, 0);

  P().KillPlayer();  // already dead: ignored
  EXPECT_EQ(Sounded("t_death"), 1);
}

TEST_F(PlayerTest, FootstepsFollowTheSoundSwitchAndPause) {
  Load();
  Play();
  Step(5);
  EXPECT_FLOAT_EQ(P().runSoundSFX->volume, 0.5f);
  GlobalValue::isSound = false;
  Step(1);
  EXPECT_FLOAT_EQ(P().runSoundSFX->volume, 0);
  Gm().Pause();
  EXPECT_TRUE(P().runSoundSFX->IsPaused());
  Gm().UnPause();
  EXPECT_TRUE(P().runSoundSFX->IsPlaying());
}

TEST_F(PlayerTest, ACharacterCreatedDuringPlayStartsByItself) {
  Load(NoCharacter());
  Gm().State = GameState::Playing;
  GlobalValue::isPlayed = true;
  SceneObject* c = Instantiate(*T().character, {0, kStandY, 0}, Quat::Identity());
  auto* p = c->GetComponent<Player>();
  Step(3);
  EXPECT_TRUE(p->isPlaying);
  EXPECT_LT(p->velocity.x, 0);
}

}  // namespace
