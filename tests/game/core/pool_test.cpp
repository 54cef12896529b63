/*
 * Tests the object pool that makes copies of templates ahead of play and hands them out in a fixed
 * rotation. LoadPool builds a scene with one pool, loads it and runs the frame in which the copies
 * are made; the tests then compare what GetNextObject returns with the pool's own lists. Lists and
 * cursors are keyed by template id and reached through the static instance, so which pool is
 * current matters. Failures are expected to yield null and a log line, so many checks count log
 * entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/spawn_system_helper.h"
#include "tests/support/engine_fixture.h"

namespace {

// The static local registers the template once per process, on first use, and each later call
// returns the same pointer. The 30 degree turn gives its copies a rotation to recognise.
const Template* Rock() {
  static const Template* t = Templates::Add(
      "Pool Test Rock", [](SceneObject& root) { root.localRotation = Quat::FromZ(30); });
  return t;
}
const Template* Spark() {
  static const Template* t = Templates::Add("Pool Test Spark", [](SceneObject&) {});
  return t;
}

std::string Id(const Template* t) { return std::to_string(t->Id()); }

class PoolTest : public EngineTest {
 protected:
  // A scene with one pool preloading the given templates and counts; started.
  static SpawnSystemHelper* LoadPool(std::vector<const Template*> templates,
                                     std::vector<int32_t> counts) {
    // Both lists are captured by copy, because the recipe stays registered under the scene name
    // after this call has returned.
    Scenes::Register("pool-test", 11, [templates, counts](Scene& scene) {
      auto* pool = scene.CreateObject("Pool").AddComponent<SpawnSystemHelper>();
      pool->objectsToPreload = templates;
      pool->objectsToPreloadTimes = counts;
    });
    EXPECT_TRUE(Scenes::Load("pool-test"));
    EXPECT_FALSE(SpawnSystemHelper::AllObjectsLoaded());  // preloads when first enabled
    // Loading alone leaves the pool empty; this frame does the preload, so callers can use the
    // copies as soon as they get the pool.
    Frames(1);
    return SpawnSystemHelper::instance;
  }
  // With at(), asking for an id that has no list fails instead of quietly adding an empty one, as
  // indexing a map would.
  static const std::vector<SceneObject*>& Copies(const Template* t) {
    return SpawnSystemHelper::instance->instantiatedObjects.at(t->Id());
  }
};

TEST_F(PoolTest, CopiesAreMadeParkedAndInactiveBeforePlay) {
  LoadPool({Rock()}, {3});
  EXPECT_TRUE(SpawnSystemHelper::AllObjectsLoaded());
  ASSERT_EQ(Copies(Rock()).size(), 3u);
  for (SceneObject* c : Copies(Rock())) {
    EXPECT_FALSE(c->IsActiveSelf());
    // Preloading moves a copy 100 units up but leaves the template's own rotation alone.
    EXPECT_EQ(c->Position(), Vec3(0, 100, 0));
    EXPECT_EQ(c->Rotation(), Quat::FromZ(30));
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_EQ(c->SourceTemplate(), Rock());
  }
}

TEST_F(PoolTest, HandsCopiesOutStrictlyInTurnBusyOrNot) {
  LoadPool({Rock()}, {3});
  const auto& copies = Copies(Rock());
  std::vector<SceneObject*> got;
  // Five requests over three copies take the slots 0, 1, 2, 0, 1: the cursor wraps after the last
  // slot and does not look for an idle copy.
  for (int i = 0; i < 5; ++i) got.push_back(SpawnSystemHelper::GetNextObject(Rock(), true));
  EXPECT_EQ(got,
            (std::vector<SceneObject*>{copies[0], copies[1], copies[2], copies[0], copies[1]}));
  EXPECT_TRUE(got[0]->IsActiveSelf());  // still in use, handed out again anyway

  // Without activation the copy comes as it is.
  got[2]->SetActive(false);
  // The cursor stands at slot 2 after five requests, so the copy just switched off is next.
  // Passing false leaves it off.
  EXPECT_EQ(SpawnSystemHelper::GetNextObject(Rock(), false), copies[2]);
  EXPECT_FALSE(copies[2]->IsActiveSelf());
}

TEST_F(PoolTest, ATemplateListedTwiceHasOneListAndOneCursor) {
  // The two entries for Rock add up to 2 + 3 = 5 copies in one list, and Spark brings the number
  // of cursors to two.
  LoadPool({Rock(), Spark(), Rock()}, {2, 1, 3});
  EXPECT_EQ(Copies(Rock()).size(), 5u);
  EXPECT_EQ(SpawnSystemHelper::instance->poolCursors.size(), 2u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(SpawnSystemHelper::GetNextObject(Rock(), true), Copies(Rock())[i]);
  // The sixth request is back at slot 0, so one cursor spans the copies of both entries.
  EXPECT_EQ(SpawnSystemHelper::GetNextObject(Rock(), true), Copies(Rock())[0]);
}

TEST_F(PoolTest, UnlistedAndUnloadedTemplatesLogAndYieldNone) {
  LoadPool({Rock()}, {2});
  LogCapture log;
  EXPECT_EQ(SpawnSystemHelper::GetNextObject(Spark(), true), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "[SpawnSystemHelper.GetNextObject] Object hasn't been preloaded: "
                           "Pool Test Spark (ID:" +
                               Id(Spark()) + ")"));

  // The Ref turns false once its object is gone, where a raw pointer would dangle. It has to be
  // taken before the unload removes the list.
  Ref<SceneObject> first = Copies(Rock())[0];
  SpawnSystemHelper::UnloadObjects(Rock());
  // Destruction is checked only after a frame has run, which is when it is carried out.
  Frames(1);
  EXPECT_FALSE(first);
  EXPECT_FALSE(SpawnSystemHelper::instance->poolCursors.contains(Rock()->Id()));
  log.Clear();
  EXPECT_EQ(SpawnSystemHelper::GetNextObject(Rock(), true), nullptr);
  // An unloaded template is treated just like one that was never preloaded.
  EXPECT_EQ(log.CountAt(LogLevel::Error), 1);
  SpawnSystemHelper::UnloadObjects(Rock());
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[SpawnSystemHelper.removeObjectsFromPool] There aren't any preloaded "
                           "object for: Pool Test Rock (ID:" +
                               Id(Rock()) + ")"));
}

TEST_F(PoolTest, BrokenSetUpsNeverCrashAndSayWhy) {
  {
    SCOPED_TRACE("a request before the start-up preload");
    Scenes::Register("pool-early", 12, [](Scene& scene) {
      scene.CreateObject("Pool").AddComponent<SpawnSystemHelper>()->objectsToPreload = {Rock()};
    });
    ASSERT_TRUE(Scenes::Load("pool-early"));
    LogCapture log;
    // No frame has run since the load, so the copies do not exist yet even though Rock is listed.
    EXPECT_EQ(SpawnSystemHelper::GetNextObject(Rock(), true), nullptr);
    EXPECT_EQ(log.CountAt(LogLevel::Error), 1);
  }
  {
    SCOPED_TRACE("fewer counts than templates, and a count of 0");
    LogCapture log;
    // Rock gets the single count of 0 and ends up with an empty list, while Spark has no count at
    // all. A request for either yields null and one error, which makes the two errors counted
    // below.
    LoadPool({Rock(), Spark()}, {0});
    EXPECT_TRUE(log.ContainsSubstring("No preload count for: Pool Test Spark"));
    EXPECT_EQ(Copies(Rock()).size(), 0u);
    log.Clear();
    EXPECT_EQ(SpawnSystemHelper::GetNextObject(Rock(), true), nullptr);
    EXPECT_EQ(SpawnSystemHelper::GetNextObject(Spark(), true), nullptr);
    EXPECT_EQ(log.CountAt(LogLevel::Error), 2);
  }
  {
    SCOPED_TRACE("a copy destroyed by a user");
    LoadPool({Rock()}, {2});
    Destroy(Copies(Rock())[0]);
    Frames(1);
    LogCapture log;
    // The dead copy keeps its slot. The first request lands on it and fails, yet the cursor moves
    // on, so the next request gets the copy in slot 1.
    EXPECT_EQ(SpawnSystemHelper::GetNextObject(Rock(), true), nullptr);
    EXPECT_EQ(log.CountAt(LogLevel::Error), 1);
    EXPECT_EQ(SpawnSystemHelper::GetNextObject(Rock(), true), Copies(Rock())[1]);
    SpawnSystemHelper::UnloadObjects(Rock());  // skips the dead copy
    Frames(1);
  }
  {
    SCOPED_TRACE("no pool in the scene");
    Engine::Reset();
    LogCapture log;
    EXPECT_EQ(SpawnSystemHelper::GetNextObject(Rock(), true), nullptr);
    SpawnSystemHelper::PreloadObject(Rock(), 2);
    SpawnSystemHelper::UnloadObjects(Rock());
    EXPECT_FALSE(SpawnSystemHelper::AllObjectsLoaded());
    // The request, the preload and the unload log one error each, which makes three;
    // AllObjectsLoaded just answers false.
    EXPECT_EQ(log.CountAt(LogLevel::Error), 3);
  }
}

TEST_F(PoolTest, ASecondPoolWarnsAndTakesOver) {
  SpawnSystemHelper* first = LoadPool({Rock()}, {1});
  LogCapture log;
  // The takeover happens as the component is added, with no frame run in between, and the first
  // pool still exists at that point.
  auto* second = Make("Second Pool").AddComponent<SpawnSystemHelper>();
  EXPECT_EQ(SpawnSystemHelper::instance, second);
  EXPECT_NE(first, second);
  EXPECT_EQ(log.CountAt(LogLevel::Warning), 1);
}

}  // namespace
