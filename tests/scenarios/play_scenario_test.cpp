// A run of the real game scene, played headless and seeded: start, fetch a gem a rock left
// behind, bank it, take a hit under a shield, die.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/audio.h"
#include "engine/physics.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/hazards/asteroid.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/core/spawn_system_helper.h"
#include "game/player/collect_item.h"
#include "game/player/player.h"
#include "game/presentation/sound_manager.h"
#include "tests/support/game_fixture.h"
#include "tests/support/ui_driver.h"

namespace {

class PlayScenarioTest : public GameSceneTest {
 protected:
  static Player& P() { return *CurrentPlayer(); }

  // A gem item lying on the field, or null.
  static CollectItem* GemOnTheGround() {
    for (CollectItem* c : Scene::FindAll<CollectItem>())
      if (c->Object().IsActive()) return c;
    return nullptr;
  }
  // Taps (through the tap area) when the character runs away from `x`.
  static void SteerTowards(float x) {
    const bool wantRight = x > P().Object().Position().x;
    if (P().velocity.x != 0 && wantRight != P().isFacingRight()) {
      ASSERT_TRUE(Press("TapArea"));
    }
  }
  // A rock from the pool, dropped straight onto the character's head.
  static void DropRockOnTheCharacter() {
    const Template* rock = Templates::Find("Rock Small");
    ASSERT_NE(rock, nullptr);
    SceneObject* copy = SpawnSystemHelper::GetNextObject(rock, true);
    ASSERT_NE(copy, nullptr);
    copy->GetComponent<Asteroid>()->speed = 15;
    const Vec3 at = P().Object().Position();
    copy->SetPosition({at.x + P().velocity.x * 0.05f, at.y + 1.2f, 0});
  }
};

TEST_F(PlayScenarioTest, ARunFromTheFirstGemToTheDeath) {
  LogCapture log;
  ASSERT_TRUE(Press("PlayButton"));
  ASSERT_EQ(Gm().State, GameState::Playing);
  ASSERT_NE(CurrentPlayer(), nullptr);
  EXPECT_TRUE(SoundManager::Instance->musicAudio->IsPlaying());
  EXPECT_EQ(SoundManager::Instance->musicAudio->clip, SoundManager::Instance->musicsGame);
  Gm().godMode = true;  // the gem hunt must not be ended by a stray rock

  // A landing rock leaves a gem; the character is steered to it by taps.
  CollectItem* gem = nullptr;
  ASSERT_TRUE(Engine::RunUntil([&] { return (gem = GemOnTheGround()) != nullptr; },
                               static_cast<int>(60 / kGameDt), kGameDt))
      << "no rock dropped a gem within a minute";
  for (int i = 0; i < 30 * 30 && !P().isHoldingItem; ++i) {
    if (!gem->Object().IsActive()) {  // knocked out by another rock: go for the next one
      gem = GemOnTheGround();
      if (!gem) {
        RunFrames(1);
        continue;
      }
    }
    SteerTowards(gem->Object().Position().x);
    RunFrames(1);
  }
  ASSERT_TRUE(P().isHoldingItem);

  // Left into the throw zone (it may be blocked by a cave rock for a while).
  const int32_t wallet = GlobalValue::GemsAll();
  const int32_t carried = P().collectItem->gems;
  for (int i = 0; i < 40 * 30 && Gm().GemsCollect == 0; ++i) {
    SteerTowards(-7);
    RunFrames(1);
    ASSERT_TRUE(P().isHoldingItem || Gm().GemsCollect > 0) << "lost the gem on the way";
  }
  EXPECT_EQ(Gm().GemsCollect, carried);
  EXPECT_EQ(GlobalValue::GemsAll(), wallet + carried);
  EXPECT_FALSE(P().isHoldingItem);

  // A shield takes one hit.
  Gm().godMode = false;
  P().ActiveShield(5);
  DropRockOnTheCharacter();
  ASSERT_TRUE(Engine::RunUntil([] { return !P().usingShield; }, 60, kGameDt));
  EXPECT_TRUE(P().isPlaying);
  EXPECT_EQ(Gm().State, GameState::Playing);

  // The next one ends the run.
  DropRockOnTheCharacter();
  ASSERT_TRUE(Engine::RunUntil([] { return Gm().State == GameState::GameOver; }, 60, kGameDt));
  EXPECT_FALSE(P().isPlaying);
  EXPECT_FALSE(SoundManager::Instance->musicAudio->IsPlaying());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "KILL PLAYER"));
  EXPECT_FALSE(log.ContainsSubstring("[SpawnSystemHelper")) << "a request missed the pool";
}

// Items lying on the field when a level ends pop with their effect, each where it lay, and go.
TEST_F(PlayScenarioTest, ItemsOnTheFieldAtALevelChangeShowTheirEffect) {
  ASSERT_TRUE(Press("PlayButton"));
  Gm().godMode = true;
  SpawnItemManager& spawner = *SpawnItemManager::Instance;
  ASSERT_TRUE(Engine::RunUntil([&] { return spawner.timeCountDown < 0.2f; },
                               static_cast<int>(60 / kGameDt), kGameDt));
  struct Case {
    const char* item;
    const char* effect;
    float x;
  };
  const Case cases[] = {
      {"Gem Blue", "Gem Sparkle", -3}, {"Shield Item", "Shield Pop", 0}, {"Speed Item", "Speed Pop", 3}};
  // Above the character's head: nothing collects them before the change.
  const auto activeCopiesOf = [](const char* name) {
    std::vector<const SceneObject*> found;
    for (const auto& o : Engine::ActiveScene().Objects())
      if (o->IsActive() && o->SourceTemplate() && o->SourceTemplate()->Name() == name)
        found.push_back(o.get());
    return found;
  };
  std::vector<SceneObject*> items;
  for (const Case& c : cases) {
    SceneObject* item = SpawnSystemHelper::GetNextObject(Templates::Find(c.item), true);
    ASSERT_NE(item, nullptr) << c.item;
    item->SetPosition({c.x, 2, 0});
    items.push_back(item);
  }
  const int wave = spawner.CurentWave();
  ASSERT_TRUE(Engine::RunUntil([&] { return spawner.timeCountDown <= 0; }, 30, kGameDt));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].item);
    EXPECT_FALSE(items[i]->IsActive());
    bool shownThere = false;
    for (const SceneObject* fx : activeCopiesOf(cases[i].effect))
      shownThere |= std::abs(fx->Position().x - cases[i].x) < 0.01f;
    EXPECT_TRUE(shownThere) << "no " << cases[i].effect << " where the item lay";
  }
  EXPECT_EQ(spawner.CurentWave(), wave);  // the change is under way
}

// Every level, in god mode: every template play asks for comes from the pool.
TEST_F(PlayScenarioTest, EveryLevelIsServedByThePool) {
  LogCapture log;
  ASSERT_TRUE(Press("PlayButton"));
  Gm().godMode = true;
  const size_t levels = SpawnItemManager::Instance->levels.size();
  ASSERT_GE(levels, 6u);
  ASSERT_TRUE(Engine::RunUntil(
      [levels] { return SpawnItemManager::Instance->CurentWave() > static_cast<int>(levels); },
      static_cast<int>(400 / kGameDt), kGameDt));
  EXPECT_EQ(Gm().State, GameState::Playing);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "REACHED MAX LEVEL, need create more"));
  EXPECT_FALSE(log.ContainsSubstring("[SpawnSystemHelper")) << "a request missed the pool";
  EXPECT_FALSE(log.ContainsSubstring("World: ")) << "the world content reported a problem";
  EXPECT_FALSE(log.ContainsSubstring("Assets: ")) << "an asset failed to load";
}

}  // namespace
