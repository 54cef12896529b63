/*
 * Checks when a SpawnItemHelper drops an item, where the copy lands and how long it stays in the
 * scene. A test builds a crate through Helper(), triggers it by switching the crate off or by
 * calling Spawn(), then looks for objects tagged "Item". A chance of 1 with a single template
 * makes the outcome certain, so only the statistical test depends on random draws.
 */
#include "game/hazards/spawn_item_helper.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

namespace {

// The "Item" tag is what the tests search by, so a template without it would go uncounted.
const Template* Gem(const char* name) {
  return Templates::Add(name, [](SceneObject& root) { root.tag = "Item"; });
}

class SpawnItemHelperTest : public EngineTest {
 protected:
  // The crate stands away from the origin, so a drop that ignored its place would show up there.
  SpawnItemHelper& Helper(float chance, std::vector<const Template*> items) {
    SceneObject& o = Make("Crate");
    o.SetPosition({2, -1, 0});
    auto* h = o.AddComponent<SpawnItemHelper>();
    h->chanceSpawn = chance;
    h->Items = std::move(items);
    Frames(1);
    return *h;
  }
  static int Items() {
    std::vector<SceneObject*> found;
    Scene::FindAllWithTag("Item", found);
    return static_cast<int>(found.size());
  }
};

TEST_F(SpawnItemHelperTest, SwitchingOffDropsANewCopyAtItsPlace) {
  SpawnItemHelper& h = Helper(1, {Gem("Drop Gem A")});
  h.Object().SetActive(false);
  std::vector<SceneObject*> found;
  Scene::FindAllWithTag("Item", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->Position(), (Vec3{2, -1, 0}));
  EXPECT_EQ(found[0]->Rotation(), Quat::Identity());
  EXPECT_EQ(found[0]->SourceTemplate(), Templates::Find("Drop Gem A"));
}

TEST_F(SpawnItemHelperTest, DropsAtItsSpawnPointWhenOneIsSet) {
  SpawnItemHelper& h = Helper(1, {Gem("Drop Gem A")});
  SceneObject& point = Make("Point");
  point.SetPosition({-4, 3, 0});
  h.spawnPoint = &point;
  h.Spawn();
  std::vector<SceneObject*> found;
  Scene::FindAllWithTag("Item", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->Position(), (Vec3{-4, 3, 0}));
}

TEST_F(SpawnItemHelperTest, ChanceAndListDecide) {
  SpawnItemHelper& never = Helper(0, {Gem("Drop Gem A")});
  for (int i = 0; i < 50; ++i) never.Spawn();
  EXPECT_EQ(Items(), 0);

  SpawnItemHelper& empty = Helper(1, {});
  empty.Spawn();
  EXPECT_EQ(Items(), 0);

  SpawnItemHelper& half = Helper(0.5f, {Gem("Drop Gem A"), Gem("Drop Gem B")});
  for (int i = 0; i < 400; ++i) half.Spawn();
  // 400 tries at 0.5 should give about 200 drops with a standard deviation of 10, so 40 leaves
  // four deviations of room. The two earlier helpers must have added nothing, since this counts
  // the whole scene.
  EXPECT_NEAR(Items(), 200, 40);
  int b = 0;
  std::vector<SceneObject*> found;
  Scene::FindAllWithTag("Item", found);
  for (SceneObject* o : found) b += o->SourceTemplate() == Templates::Find("Drop Gem B");
  EXPECT_NEAR(b, Items() / 2, 30);  // both picked
}

TEST_F(SpawnItemHelperTest, NoDropWhenSwitchOffIsNotWantedOrTheObjectIsDestroyed) {
  SpawnItemHelper& off = Helper(1, {Gem("Drop Gem A")});
  off.spawnWhenDisable = false;
  off.Object().SetActive(false);
  EXPECT_EQ(Items(), 0);

  SpawnItemHelper& dying = Helper(1, {Gem("Drop Gem A")});
  Destroy(dying.Object());
  Frames(1);
  EXPECT_EQ(Items(), 0);

  Helper(1, {Gem("Drop Gem A")});
  // A drop made during teardown would stay behind as an object, so the count must be exactly zero.
  Engine::Reset();  // the whole scene torn down
  EXPECT_EQ(Engine::ActiveScene().ObjectCount(), 0u);
}

}  // namespace

namespace {

TEST_F(SpawnItemHelperTest, ADroppedCopyIsFreedOnceItIsSwitchedOff) {
  SpawnItemHelper& h = Helper(1, {Gem("Drop Gem A")});
  // The baseline includes the crate but no drop, so a copy that was only switched off would leave
  // the count one higher.
  const size_t before = Engine::ActiveScene().ObjectCount();
  h.Spawn();
  Frames(1);
  std::vector<SceneObject*> found;
  Scene::FindAllWithTag("Item", found);
  ASSERT_EQ(found.size(), 1u);
  found[0]->SetActive(false);  // picked up or cleared
  Frames(1);
  EXPECT_EQ(Engine::ActiveScene().ObjectCount(), before) << "the scene does not grow per drop";
}

}  // namespace
