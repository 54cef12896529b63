/*
 * Tests the block that a rock sets off in its area: the throw zone closes, a sprite fades in,
 * holds, fades out, and the zone opens again. The fixture wires up the area by hand, and Drop puts
 * a weightless body into it to fire the trigger. The tests then run scaled time and compare the
 * sprite's alpha, the zone and isWorking at chosen moments. With blockTime at 2 a full run is 0.5
 * + 0.6 + 2 + 0.6 = 3.7 s, and the waits are built around that sum.
 */
#include "game/hazards/block_rock_trigger.h"

#include <gtest/gtest.h>

#include "engine/particle_emitter.h"
#include "engine/physics.h"
#include "engine/sprite_view.h"
#include "game/hazards/asteroid.h"
#include "tests/support/engine_fixture.h"

namespace {

class BlockRockTriggerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    zone = &Make("ThrowZone");
    SceneObject& area = Make("RockBlockArea");
    // The area stays inactive until its fields are set, so the trigger does not start with null
    // references.
    area.SetActive(false);
    trigger = area.AddComponent<BlockRockTrigger>();
    auto* collider = area.AddComponent<Collider>();
    collider->size = {2, 2};
    collider->SetTrigger(true);
    SceneObject& blockObj = Make("BlockRock", &area);
    block = blockObj.AddComponent<SpriteView>();
    block->color = {0.8f, 0.6f, 0.4f, 1};
    particles = Make("Dust", &area).AddComponent<ParticleEmitter>();
    particles->playOnEnable = false;
    trigger->blockRock = block;
    trigger->particleSys = particles;
    trigger->triggerCollect = zone;
    trigger->blockTime = 2;
    area.SetActive(true);
    // The trigger's start-up, which hides the block and clears its alpha, needs a frame before the
    // tests look.
    Frames(1);
  }

  // A body dropped into the area; a rock when it carries an Asteroid.
  SceneObject& Drop(bool rock) {
    // Both kinds get the same body and collider; only the Asteroid component makes one of them a
    // rock. Zero gravity and zero speed keep it in the area.
    SceneObject& o = Make(rock ? "Rock" : "Character");
    o.SetActive(false);
    o.SetPosition({0, 0.5f, 0});
    o.AddComponent<Body>()->gravityScale = 0;
    auto* c = o.AddComponent<Collider>();
    c->size = {0.5f, 0.5f};
    c->SetTrigger(true);
    if (rock) o.AddComponent<Asteroid>()->speed = 0;
    o.SetActive(true);
    return o;
  }

  bool BlockShown() const { return block->Object().IsActiveSelf(); }

  SceneObject* zone = nullptr;
  BlockRockTrigger* trigger = nullptr;
  SpriteView* block = nullptr;
  ParticleEmitter* particles = nullptr;
};

TEST_F(BlockRockTriggerTest, StartsHiddenAndClear) {
  EXPECT_FALSE(BlockShown());
  EXPECT_EQ(block->color, (Color{0.8f, 0.6f, 0.4f, 0}));
  EXPECT_TRUE(zone->IsActiveSelf());
}

TEST_F(BlockRockTriggerTest, ARockClosesTheZoneForTheWholeBlock) {
  Drop(true);
  Frames(2);
  EXPECT_TRUE(trigger->isWorking);
  EXPECT_FALSE(zone->IsActiveSelf());
  EXPECT_TRUE(BlockShown());
  EXPECT_LT(block->color.a, 0.01f);  // shown transparent
  EXPECT_TRUE(particles->IsPlaying());

  // The first half second is a delay before the fade, so the alpha has barely left 0.
  RunSeconds(0.5f);
  EXPECT_LT(block->color.a, 0.1f);
  RunSeconds(0.6f + kDt);  // 1.1 s after the rock: fully there
  EXPECT_FLOAT_EQ(block->color.a, 1);
  EXPECT_EQ(block->color.r, 0.8f);
  RunSeconds(2 - 2 * kDt);  // held for blockTime
  EXPECT_FLOAT_EQ(block->color.a, 1);
  EXPECT_FALSE(zone->IsActiveSelf());
  // This stops halfway through the 0.6 s fade-out. The zone opens only when that fade is over.
  RunSeconds(0.3f);
  EXPECT_GT(block->color.a, 0);
  EXPECT_LT(block->color.a, 1);
  RunSeconds(0.3f + 2 * kDt);  // 0.5 + 0.6 + 2 + 0.6 s in all
  EXPECT_TRUE(zone->IsActiveSelf());
  EXPECT_FALSE(BlockShown());
  EXPECT_FALSE(trigger->isWorking);
}

TEST_F(BlockRockTriggerTest, ASecondRockDuringTheBlockChangesNothing) {
  Drop(true);
  // At 1.5 s the block is fully shown and holding. A restart by the second rock would keep the
  // zone closed until about 5.2 s, well past the check at 3.8 s.
  RunSeconds(1.5f);
  Drop(true);
  RunSeconds(2.3f);  // the first block ends 3.7 s after the first rock; nothing restarted it
  EXPECT_TRUE(zone->IsActiveSelf());
  EXPECT_FALSE(trigger->isWorking);
}

TEST_F(BlockRockTriggerTest, BodiesThatAreNoRocksAreIgnored) {
  Drop(false);
  Frames(3);
  EXPECT_FALSE(trigger->isWorking);
  EXPECT_TRUE(zone->IsActiveSelf());
  EXPECT_FALSE(BlockShown());
}

TEST_F(BlockRockTriggerTest, StandsStillWhilePaused) {
  Drop(true);
  Frames(2);
  Time::SetScale(0);
  // Ten seconds is more than twice the whole run, so the zone could not still be closed if the
  // block ignored the time scale.
  RunSeconds(10);
  EXPECT_FALSE(zone->IsActiveSelf());
  Time::SetScale(1);
  // The run is 3.7 s long, and the little extra covers the frames around the pause.
  RunSeconds(3.8f);
  EXPECT_TRUE(zone->IsActiveSelf());
}

}  // namespace
