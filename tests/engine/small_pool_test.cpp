#include "engine/small_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <vector>

#include "engine/scenes.h"
#include "tests/support/engine_fixture.h"

namespace {

// Blocks the pool holds, handed out or waiting: it grows only when both are in use.
size_t PoolBlocks() { return SmallPool::LiveBlocks() + SmallPool::FreeBlocks(); }

TEST(SmallPoolTest, RequestsGoToTheirClassAndAFreedBlockServesTheNextRequestOfItsClass) {
  const struct {
    size_t ask, block;
  } cases[] = {
      {0, 16},      {1, 16},      {16, 16},     {17, 32},     {256, 256},
      {257, 320},   {320, 320},   {321, 384},   {513, 640},   {1000, 1024},
      {1025, 1280}, {4095, 4096}, {4096, 4096}, {4097, 4097}, {100000, 100000},
  };
  for (const auto& c : cases) EXPECT_EQ(SmallPool::BlockSize(c.ask), c.block) << c.ask;

  const size_t live = SmallPool::LiveBlocks();
  void* a = SmallPool::Allocate(100);
  EXPECT_EQ(SmallPool::LiveBlocks(), live + 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % SmallPool::kAlign, 0u);
  SmallPool::Free(a, 100);
  EXPECT_EQ(SmallPool::LiveBlocks(), live);
  const size_t blocks = PoolBlocks();
  void* b = SmallPool::Allocate(97);  // same class (112 bytes)
  EXPECT_EQ(b, a);
  EXPECT_EQ(PoolBlocks(), blocks) << "served from the list, not the heap";
  SmallPool::Free(b, 97);

  // Blocks larger than the biggest class bypass the lists both ways.
  const size_t waiting = SmallPool::FreeBlocks();
  void* big = SmallPool::Allocate(SmallPool::kMaxBlock + 1);
  SmallPool::Free(big, SmallPool::kMaxBlock + 1);
  EXPECT_EQ(SmallPool::FreeBlocks(), waiting);
}

TEST(SmallPoolTest, KeepSpareTopsUpEveryClassAndTrimHandsTheWaitingBlocksBack) {
  SmallPool::Trim();
  EXPECT_EQ(SmallPool::FreeBlocks(), 0u);
  SmallPool::KeepSpare(4);
  // 24 classes up to 1 KB get 4 blocks each, the 8 above it one each.
  EXPECT_EQ(SmallPool::FreeBlocks(), 24u * 4 + 8u);
  SmallPool::KeepSpare(4);
  EXPECT_EQ(SmallPool::FreeBlocks(), 24u * 4 + 8u) << "a second call finds them there";

  const size_t blocks = PoolBlocks();
  std::vector<void*> taken;
  for (int i = 0; i < 4; ++i) taken.push_back(SmallPool::Allocate(2000));
  EXPECT_EQ(PoolBlocks(), blocks + 3) << "one spare block of the class, then the heap";
  for (void* p : taken) SmallPool::Free(p, 2000);

  SmallPool::Trim();
  EXPECT_EQ(SmallPool::FreeBlocks(), 0u);
}

TEST(SmallPoolTest, CountingTalliesRequestsByClassAndKeepSpareMakesRoomForWhatItCounted) {
  SmallPool::Tally outer, inner;
  {
    SmallPool::Counting counting(outer);
    SmallPool::Free(SmallPool::Allocate(16), 16);
    {
      SmallPool::Counting nested(inner);
      for (int i = 0; i < 2; ++i) SmallPool::Free(SmallPool::Allocate(100), 100);
    }
    SmallPool::Free(SmallPool::Allocate(SmallPool::kMaxBlock + 1), SmallPool::kMaxBlock + 1);
  }
  SmallPool::Free(SmallPool::Allocate(100), 100);  // after the count
  auto total = [](const SmallPool::Tally& t) {
    return std::accumulate(std::begin(t.blocks), std::end(t.blocks), size_t{0});
  };
  EXPECT_EQ(total(inner), 2u) << "two requests of one class";
  EXPECT_EQ(total(outer), 3u) << "the nested count's too; blocks past the classes not at all";
  EXPECT_EQ(std::count(std::begin(outer.blocks), std::end(outer.blocks), 0u),
            SmallPool::kClassCount - 2);

  SmallPool::Trim();
  SmallPool::Tally room;
  room.Add(inner, 3);
  SmallPool::KeepSpare(0, room);
  EXPECT_EQ(SmallPool::FreeBlocks(), 6u);
  const size_t blocks = PoolBlocks();
  std::vector<void*> taken;
  for (int i = 0; i < 6; ++i) taken.push_back(SmallPool::Allocate(100));
  EXPECT_EQ(PoolBlocks(), blocks) << "the room was there";
  for (void* p : taken) SmallPool::Free(p, 100);
  SmallPool::Trim();
}

TEST(SmallPoolTest, PoolAllocatorBacksContainersAndLeavesOverAlignedTypesToTheHeap) {
  std::vector<int, PoolAllocator<int>> v;
  for (int i = 0; i < 5000; ++i) v.push_back(i);  // grows through every class and past them
  EXPECT_EQ(std::accumulate(v.begin(), v.end(), 0LL), 4999LL * 5000 / 2);

  struct alignas(64) Wide {
    char bytes[64];
  };
  std::vector<Wide, PoolAllocator<Wide>> w(3);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w.data()) % 64, 0u);
}

// --- the engine's objects, components, lists and routines come from the pool

int g_steps = 0;

class PooledProbe : public Component {
 public:
  Routine Tick() {
    for (;;) {
      ++g_steps;
      co_await NextFrame();
    }
  }
  void OnStart() override { StartRoutine(Tick()); }
};

class SmallPoolEngineTest : public EngineTest {};

TEST_F(SmallPoolEngineTest, ANewCopyAfterOneWasFreedTakesNoNewBlocks) {
  const Template* t = Templates::Add("test.pooled", [](SceneObject& root) {
    for (int i = 0; i < 3; ++i) root.AddComponent<PooledProbe>();
    root.CreateChild("part").AddComponent<PooledProbe>();
  });
  // Returns the blocks the copy held while it lived.
  auto cycle = [&] {
    const size_t before = SmallPool::LiveBlocks();
    size_t held = 0;
    {
      SceneObject* copy = Instantiate(*t, {1, 2, 0}, Quat::Identity());
      Ref<SceneObject> ref(copy);  // shares the copy's alive flag until the end of this block
      Frames(3);                   // started, routines running
      held = SmallPool::LiveBlocks() - before;
      Destroy(copy);
      Frames(2);  // freed at the end of the first; its routines leave the scheduler in the next
      EXPECT_EQ(ref.Get(), nullptr);
    }
    EXPECT_EQ(SmallPool::LiveBlocks(), before) << "the freed copy gave every block back";
    return held;
  };
  // Two objects with their component lists and alive flags, four components, and four
  // routines with a frame and a shared state each.
  EXPECT_GE(cycle(), 2u * 3 + 4 + 4 * 2);
  const size_t blocks = PoolBlocks();
  const int stepsBefore = g_steps;
  cycle();
  EXPECT_GT(g_steps, stepsBefore) << "the new copy ran its routines";
  EXPECT_EQ(PoolBlocks(), blocks) << "the new copy reused the freed one's blocks";
}

struct Plain : Component {
  int value = 0;
};

const Template* g_filler = nullptr;

// Takes the blocks a scene load left spare, as a pool preloading its copies does.
class Preloader : public Component {
 public:
  void OnStart() override {
    for (int i = 0; i < 40; ++i) Instantiate(*g_filler, {0, 0, 0}, Quat::Identity());
  }
};

TEST_F(SmallPoolEngineTest, ASceneKeepsRoomForABurstOfCopiesPastItsStartUps) {
  auto recipe = [](SceneObject& root) {
    root.AddComponent<Plain>();
    root.AddComponent<Plain>();
    root.CreateChild("part").AddComponent<Plain>();
  };
  g_filler = Templates::Add("test.filler", recipe);
  const Template* burst = Templates::Add("test.burst", recipe);
  Scenes::Register("test.room", 30, [&](Scene& s) {
    s.CreateObject("loader").AddComponent<Preloader>();
    Engine::KeepRoomFor(*burst, 20);  // more than the spare blocks
  });
  SmallPool::Trim();
  ASSERT_TRUE(Scenes::Load("test.room"));
  Frames(3);
  ASSERT_FALSE(Engine::SceneStarting());
  ASSERT_EQ(Engine::LiveObjectCount(), 1u + 40 * 2);

  const size_t blocks = PoolBlocks();
  for (int i = 0; i < 20; ++i) Instantiate(*burst, {0, 0, 0}, Quat::Identity());
  EXPECT_EQ(PoolBlocks(), blocks) << "twenty copies in one frame took nothing from the heap";
  Scenes::ClearRegistry();
}

}  // namespace
