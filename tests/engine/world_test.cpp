#include "engine/world.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/time.h"

namespace {

std::vector<std::string>* gFreed = nullptr;

struct Inner {
  ~Inner() { gFreed->push_back("inner"); }
};
struct Outer {
  Outer() { World::Current().Get<Inner>(); }  // made first, so freed last
  ~Outer() { gFreed->push_back("outer"); }
  int value = 7;
};

PerWorld<int> gCounter{5};
PerWorld<std::string> gName{"first"};
PerWorld<Outer*> gPointer;

}  // namespace

TEST(World, EachWorldHasItsOwnValuesStartingFromTheFirst) {
  World a, b;
  {
    WorldScope in(a);
    gCounter = 9;
    gName.Get() += "-a";
    EXPECT_EQ(gCounter, 9);
  }
  {
    WorldScope in(b);
    EXPECT_EQ(gCounter, 5);
    EXPECT_EQ(gName.Get(), "first");
    EXPECT_EQ(gPointer, nullptr);
  }
  WorldScope in(a);
  EXPECT_EQ(gName.Get(), "first-a");
}

TEST(World, StateIsFreedInTheReverseOrderOfMaking) {
  std::vector<std::string> freed;
  gFreed = &freed;
  {
    World w;
    WorldScope in(w);
    EXPECT_EQ(World::Current().Get<Outer>().value, 7);
    gPointer = &World::Current().Get<Outer>();
    EXPECT_EQ(gPointer->value, 7);
  }
  EXPECT_EQ(freed, (std::vector<std::string>{"outer", "inner"}));
  gFreed = nullptr;
}

TEST(World, ThreadsWithoutAWorldOfTheirOwnActOnTheMainOne) {
  World* seen = nullptr;
  std::thread([&] { seen = &World::Current(); }).join();
  EXPECT_EQ(seen, &World::Main());
  World w;
  std::thread([&] {
    WorldScope in(w);
    seen = &World::Current();
    EXPECT_TRUE(World::InOwnWorld());
  }).join();
  EXPECT_EQ(seen, &w);
}
