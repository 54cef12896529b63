#include "engine/world.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core.h"
#include "engine/physics.h"
#include "engine/state_digest.h"
#include "engine/ui.h"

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

// --- two games side by side

namespace {

// Kicks its body at random moments and once, later, by a delayed call.
class Kicker : public Component {
 public:
  void OnStart() override {
    StartRoutine(Kicks());
    CallLater("late kick", 2.5f, [this] { GetComponent<Body>()->AddTorque(3); });
  }
  Routine Kicks() {
    for (;;) {
      co_await Wait(Random::Float(0.3f, 0.9f));
      GetComponent<Body>()->SetVelocity({Random::Float(-4, 4), Random::Float(0, 2)});
    }
  }
};

// Destroys what falls into it.
class Pit : public Component {
 public:
  void OnContactBegin(Collider& other) override { Destroy(other.Object()); }
};

struct Outcome {
  uint64_t digest = 0;
  size_t objects = 0;
  int clicks = 0;
  bool operator==(const Outcome&) const = default;
};

void AddBox(SceneObject& o, Vec2 size, bool trigger = false) {
  auto* c = o.AddComponent<Collider>();
  c->size = size;
  c->SetTrigger(trigger);
}

// A small game in the current world: balls kicked about by routines over a floor above a pit,
// and a button that drops one more ball each time it is tapped. Ends with the world's digest;
// the world is then destroyed by the caller with all of it still live.
Outcome PlayGame(uint64_t seed) {
  Outcome out;
  Random::Seed(seed);
  const Template* ball = Templates::Add("Ball", [](SceneObject& o) {
    o.AddComponent<Body>();
    auto* c = o.AddComponent<Collider>();
    c->shape = Collider::Shape::Circle;
    c->radius = 0.3f;
    o.AddComponent<Kicker>();
  });
  EXPECT_NE(ball->Get<Kicker>(), nullptr);  // a prototype too, freed with the world
  Scenes::Register("arena", 0, [&](Scene& scene) {
    SceneObject& floor = scene.CreateObject("floor");
    floor.localPosition = {0, -0.5f, 0};
    AddBox(floor, {8, 1});
    SceneObject& pit = scene.CreateObject("pit");
    pit.localPosition = {0, -4, 0};
    AddBox(pit, {40, 2}, true);  // under the floor and past its ends
    pit.AddComponent<Pit>();
    for (int i = 0; i < 6; ++i) Instantiate(*ball, {Random::Float(-3, 3), 2.0f + i, 0}, Quat());
    SceneObject& canvas = scene.CreateObject("canvas");
    canvas.AddComponent<Canvas>();
    SceneObject& drop = canvas.CreateChild("drop");
    drop.AddComponent<UiRect>()->Place({0, 0}, {200, 100}, {10, 10});
    auto* button = drop.AddComponent<Button>();
    button->targetImage = drop.AddComponent<UiImage>();
    button->AddListener(&out, [&out, ball] {
      ++out.clicks;
      Instantiate(*ball, {Random::Float(-2, 2), 4, 0}, Quat());
    });
  });
  Scenes::Load("arena");
  for (int frame = 0; frame < 400; ++frame) {
    if (frame % 23 == 5) UiInput::Tap({60, 50});
    Engine::Frame(1.0f / 30);
  }
  out.digest = StateDigest::Compute();
  out.objects = Engine::LiveObjectCount();
  return out;
}

Outcome PlayInOwnWorld(uint64_t seed) {
  World world;
  WorldScope in(world);
  return PlayGame(seed);
}

}  // namespace

TEST(WorldsSideBySide, TwoGamesOnTwoThreadsEndAsEachDoesAlone) {
  Outcome aloneA, aloneB;
  std::thread([&] { aloneA = PlayInOwnWorld(11); }).join();
  std::thread([&] { aloneB = PlayInOwnWorld(22); }).join();
  ASSERT_NE(aloneA.digest, aloneB.digest);  // the seed matters, so a mix-up would show
  EXPECT_GT(aloneA.clicks, 10);
  // Some balls fell into the pit: floor, pit, canvas and button, 6 balls and one per click.
  EXPECT_LT(aloneA.objects, 4u + 6u + static_cast<size_t>(aloneA.clicks));

  Outcome a, b;
  std::thread ta([&] { a = PlayInOwnWorld(11); });
  std::thread tb([&] { b = PlayInOwnWorld(22); });
  ta.join();
  tb.join();
  EXPECT_EQ(a, aloneA);
  EXPECT_EQ(b, aloneB);
  // And once more on this thread, after the other worlds are gone.
  EXPECT_EQ(PlayInOwnWorld(11), aloneA);
}
