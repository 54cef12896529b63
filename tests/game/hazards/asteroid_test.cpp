/*
 * Follows falling rocks from their placement to what they hit: ground, character, shield or item.
 * Each test loads a play field, drops a pooled rock at a chosen point and steps until the rock
 * goes inactive, then reads the result from the started sounds, the active pool copies and the
 * game state. The two effects tell the outcomes apart, groundFx for a landing and airFx for a hit
 * in mid-air. Landings also go through the camera shake and, when a level is given, the spawner's
 * draw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/presentation/camera_shake.h"
#include "tests/game/player/play_field.h"

using namespace play_test;

namespace {

class AsteroidTest : public PlayTest {
 protected:
  // A camera shake (its sound tells when it was asked) and, optionally, a spawner whose one
  // level drops `drop` on every landing.
  void LoadField(const Template* drop = nullptr, bool groundOnGroundLayer = true) {
    FieldOptions o;
    o.ground = groundOnGroundLayer;
    o.extra = [groundOnGroundLayer](Scene& scene) {
      SceneObject& cam = scene.CreateObject("Camera");
      cam.AddComponent<CameraShake>()->sound = Clip("t_shake");
      if (!groundOnGroundLayer) {  // tagged "Ground" but on another layer: the rays miss it
        SceneObject& g = scene.CreateObject("Ground");
        g.tag = "Ground";
        g.localPosition = {0, kGroundTop - 0.5f, 0};
        g.AddComponent<Collider>()->size = {16, 1};
      }
    };
    // Both chances are 1 and the list holds a single item, so the random draw has only one
    // possible outcome.
    if (drop) {
      Level l;
      l.chanceSpawnObj = 1;
      l.chanceSpawnGem = 1;
      l.collectItems = {drop};
      o.spawner = true;
      o.levels = {l};
    }
    Load(o);
  }
  // The template must carry an Asteroid. Its speed is set after placing, so it replaces whatever
  // speed the copy came with.
  static SceneObject* Drop(const Template* t, Vec3 at, float speed = 5) {
    SceneObject* rock = Place(t, at);
    rock->GetComponent<Asteroid>()->speed = speed;
    return rock;
  }
  // Clips are listed in the order they started, so a test can check the sequence. Voices that are
  // not one-shots are left out, as they would disturb the comparison.
  static std::vector<std::string> Sounds() {
    std::vector<std::string> out;
    for (const StartedVoice& v : Audio::Started())
      if (v.oneShot) out.push_back(v.clip);
    return out;
  }
};

TEST_F(AsteroidTest, FallsStraightDownAtItsSpeedWhateverItsTurn) {
  LoadField();
  SceneObject* rock = Drop(T().rock, {3, 3, 0}, 2);
  rock->SetRotation(Quat::FromZ(77));
  // At speed 2 the rock falls from 3 to 1 in these 50 steps, which is one second of travel. The
  // turn of 77 degrees would push it sideways if it moved along its own axes.
  Step(50);
  EXPECT_NEAR(rock->Position().x, 3, 1e-4f);
  EXPECT_NEAR(rock->Position().y, 1, 0.01f);
}

TEST_F(AsteroidTest, LandingShakesDropsSoundsShowsTheEffectBelowAndEnds) {
  LoadField(T().gem);
  // Sounds started while the field was loading would otherwise appear in the list compared below.
  Audio::ClearStarted();
  SceneObject* rock = Drop(T().rock, {3, 0, 0});
  // A finished rock is switched off and not destroyed, so its final position can still be read
  // afterwards.
  ASSERT_TRUE(Engine::RunUntil([rock] { return !rock->IsActive(); }, 200, kStep));
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"t_shake", "t_ground"}));  // shake, then ground
  EXPECT_TRUE(CameraShake::Instance->Shaking);
  // The drawn item lies exactly where the rock ended.
  ASSERT_EQ(ActiveCopies(T().gem), 1);
  SceneObject* gem = nullptr;
  // The pool list also holds idle copies. The check for exactly one active copy above ensures that
  // this search finds one.
  for (SceneObject* o : SpawnSystemHelper::instance->instantiatedObjects[T().gem->Id()])
    if (o->IsActive()) gem = o;
  EXPECT_EQ(gem->Position(), rock->Position());
  // The landing effect sits on the ground surface straight below.
  ASSERT_EQ(ActiveCopies(T().groundFx), 1);
  SceneObject* fx = SpawnSystemHelper::instance->instantiatedObjects[T().groundFx->Id()][0];
  EXPECT_NEAR(fx->Position().x, 3, 1e-4f);
  // Unlike the gem, which stays where the rock stopped, the effect is put on the surface that a
  // ray finds below.
  EXPECT_NEAR(fx->Position().y, kGroundTop, 1e-3f);
  EXPECT_EQ(fx->Position().z, 0);
  EXPECT_EQ(ActiveCopies(T().airFx), 0);
}

TEST_F(AsteroidTest, NoGroundLayerBelowMeansNoLandingEffect) {
  LoadField(nullptr, /*groundOnGroundLayer=*/false);
  Audio::ClearStarted();
  SceneObject* rock = Drop(T().rock, {3, 0, 0});
  ASSERT_TRUE(Engine::RunUntil([rock] { return !rock->IsActive(); }, 200, kStep));
  // The "Ground" tag is enough for a landing, so shake and sound still come. Only the effect needs
  // the layer, because the ray has to find a surface to put it on.
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"t_shake", "t_ground"}));
  EXPECT_EQ(ActiveCopies(T().groundFx), 0);
  EXPECT_EQ(ActiveCopies(T().airFx), 0);
}

TEST_F(AsteroidTest, HittingTheCharacterKillsIt) {
  LoadField();
  Play();
  LogCapture log;
  Audio::ClearStarted();
  SceneObject* rock = Drop(T().rock, {-0.1f, -1.0f, 0});  // just above its head
  ASSERT_TRUE(Engine::RunUntil([rock] { return !rock->IsActive(); }, 200, kStep));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "KILL PLAYER"));
  EXPECT_EQ(Gm().State, GameState::GameOver);
  EXPECT_EQ(Sounded("t_player"), 1);
  // A hit on the character replaces the landing: its own sound and the air effect, with no ground
  // sound and no ground effect.
  EXPECT_EQ(Sounded("t_ground"), 0);
  ASSERT_EQ(ActiveCopies(T().airFx), 1);
  EXPECT_EQ(ActiveCopies(T().groundFx), 0);
}

TEST_F(AsteroidTest, AShieldedCharacterOnlyLosesItsShield) {
  LoadField();
  Play();
  P().ActiveShield(5);
  SceneObject* rock = Drop(T().rock, {-0.1f, -1.0f, 0});
  ASSERT_TRUE(Engine::RunUntil([rock] { return !rock->IsActive(); }, 200, kStep));
  EXPECT_TRUE(P().isPlaying);
  // The one hit uses the shield up, so a second rock would meet an unprotected character.
  EXPECT_FALSE(P().usingShield);
  EXPECT_EQ(Gm().State, GameState::Playing);
}

TEST_F(AsteroidTest, HittingAnItemKnocksItOut) {
  LoadField();
  // The gem lies 0.3 above the ground in the rock's path, so the rock meets it before it can land.
  SceneObject* gem = Place(T().gem, {3, kGroundTop + 0.3f, 0});
  Audio::ClearStarted();
  SceneObject* rock = Drop(T().rock, {3, 0, 0});
  ASSERT_TRUE(Engine::RunUntil([rock] { return !rock->IsActive(); }, 200, kStep));
  EXPECT_FALSE(gem->IsActive());
  // The list holds this one sound, so a hit on an item neither shakes the camera nor plays the
  // ground sound.
  EXPECT_EQ(Sounds(), std::vector<std::string>{"t_item"});
  EXPECT_EQ(ActiveCopies(T().airFx), 1);
  EXPECT_EQ(ActiveCopies(T().groundFx), 0);
}

TEST_F(AsteroidTest, AForcedItemLiesHalfAUnitAboveTheGroundFound) {
  LoadField();
  LogCapture log;
  SceneObject* fireball = Drop(T().fireball, {2, 0, 0});
  ASSERT_TRUE(Engine::RunUntil([fireball] { return !fireball->IsActive(); }, 200, kStep));
  ASSERT_EQ(ActiveCopies(T().flame), 1);
  SceneObject* flame = SpawnSystemHelper::instance->instantiatedObjects[T().flame->Id()][0];
  EXPECT_NEAR(flame->Position().x, 2, 1e-4f);
  // The ray finds the surface and the item goes half a unit above it, whatever height the fireball
  // ended at.
  EXPECT_NEAR(flame->Position().y, kGroundTop + 0.5f, 1e-3f);
  EXPECT_TRUE(log.ContainsSubstring("Force Spawn Position: (2.00, "));

  // With no ground within reach below the spawn point, it goes exactly there.
  auto* a = fireball->GetComponent<Asteroid>();
  SceneObject& high = Make("High Point");
  high.localPosition = {1, 10, 0};
  a->spawnPoint = &high;
  // Spawn is called directly on the finished fireball, so only the spawn point differs from the
  // first time.
  a->Spawn();
  ASSERT_EQ(ActiveCopies(T().flame), 2);
  // The pool hands copies out in turn, so the second flame is the one in slot 1.
  EXPECT_EQ(SpawnSystemHelper::instance->instantiatedObjects[T().flame->Id()][1]->Position(),
            Vec3(1, 10, 0));
}

}  // namespace
