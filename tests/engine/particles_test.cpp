#include <gtest/gtest.h>

#include <vector>

#include "engine/particle_emitter.h"
#include "tests/support/engine_fixture.h"

namespace {

class ParticlesTest : public EngineTest {
 protected:
  // An emitter that does not start by itself, so each test sets it up before playing.
  ParticleEmitter& MakeEmitter(Vec3 at = {}) {
    SceneObject& o = Make("fx");
    o.localPosition = at;
    o.SetActive(false);
    auto* e = o.AddComponent<ParticleEmitter>();
    return *e;
  }
};

TEST_F(ParticlesTest, ABurstEmitsAtOnceAndDiesAfterItsLifetime) {
  ParticleEmitter& e = MakeEmitter({2, 3, 0});
  e.burst = 10;
  e.lifetime = 0.6f;
  e.Object().SetActive(true);  // plays on enable
  ASSERT_EQ(e.Particles().size(), 10u);
  for (const auto& p : e.Particles()) {
    EXPECT_EQ(p.position, (Vec2{2, 3}));
    EXPECT_EQ(p.age, 0.0f);
    const float speed = p.velocity.Length();
    EXPECT_GE(speed, e.speedMin - 1e-5f);
    EXPECT_LE(speed, e.speedMax + 1e-5f);
  }
  Frames(35);  // 0.583 s
  EXPECT_EQ(e.Particles().size(), 10u);
  Frames(1);  // 0.6 s
  EXPECT_TRUE(e.Particles().empty());
  EXPECT_TRUE(e.IsPlaying()) << "still within its 1 s duration";
  Frames(30);
  EXPECT_FALSE(e.IsPlaying());
}

TEST_F(ParticlesTest, ParticlesFreezeAtTimeScaleZero) {
  ParticleEmitter& e = MakeEmitter();
  e.gravity = 9;
  e.rate = 50;
  e.Object().SetActive(true);
  Frames(3);
  const std::vector<ParticleEmitter::Particle> before = e.Particles();
  Time::SetScale(0);
  Frames(20);
  ASSERT_EQ(e.Particles().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(e.Particles()[i].position, before[i].position);
    EXPECT_EQ(e.Particles()[i].age, before[i].age);
  }
  Time::SetScale(1);
  Frames(1);
  EXPECT_NE(e.Particles()[0].position, before[0].position);
}

// Each frame every particle moves once, then those past their lives are replaced by the last one:
// a staggered stream (particles dying every frame, some at the end of the list) keeps exactly the
// values and the order of that model.
TEST_F(ParticlesTest, AFrameMovesEachParticleOnceThenSweepsTheDeadByTheLast) {
  ParticleEmitter& e = MakeEmitter({1, 2, 0});
  e.gravity = 9;
  e.rate = 90;
  e.burst = 3;
  e.lifetime = 0.1f;
  e.loop = true;
  e.Object().SetActive(true);
  int swept = 0;
  for (int frame = 0; frame < 40; ++frame) {
    std::vector<ParticleEmitter::Particle> model = e.Particles();
    const float dt = kDt;
    for (auto& p : model) {
      p.age += dt;
      p.velocity.y -= e.gravity * dt;
      p.position = p.position + p.velocity * dt;
    }
    for (size_t i = 0; i < model.size();) {
      if (model[i].age + 1e-5f >= model[i].life) {
        model[i] = model.back();
        model.pop_back();
        ++swept;
        continue;
      }
      ++i;
    }
    Frames(1);
    ASSERT_GE(e.Particles().size(), model.size());  // new ones come after the survivors
    for (size_t i = 0; i < model.size(); ++i) {
      const auto& p = e.Particles()[i];
      ASSERT_EQ(p.position, model[i].position) << "frame " << frame << ", particle " << i;
      ASSERT_EQ(p.velocity, model[i].velocity) << "frame " << frame << ", particle " << i;
      ASSERT_EQ(p.age, model[i].age) << "frame " << frame << ", particle " << i;
    }
  }
  EXPECT_GT(swept, 40);
}

TEST_F(ParticlesTest, EmittingPastTheCapNeitherGrowsNorReallocates) {
  ParticleEmitter& e = MakeEmitter();
  e.maxParticles = 16;
  e.burst = 4;
  e.Object().SetActive(true);
  const auto* storage = e.Particles().data();
  const size_t capacity = e.Particles().capacity();
  EXPECT_GE(capacity, 16u);
  e.Emit(100);
  EXPECT_EQ(e.Particles().size(), 16u);
  e.Emit(1);
  e.Play();  // its burst finds no room either
  EXPECT_EQ(e.Particles().size(), 16u);
  EXPECT_EQ(e.Particles().data(), storage);
  EXPECT_EQ(e.Particles().capacity(), capacity);
}

TEST_F(ParticlesTest, RateEmitsOverTheDurationAndLoopingBurstsEachCycle) {
  ParticleEmitter& e = MakeEmitter();
  e.burst = 0;
  e.rate = 30;
  e.duration = 1;
  e.lifetime = 10;
  e.maxParticles = 200;
  e.Object().SetActive(true);
  Frames(60);
  EXPECT_NEAR(static_cast<int>(e.Particles().size()), 30, 1);
  Frames(60);
  EXPECT_NEAR(static_cast<int>(e.Particles().size()), 30, 1) << "no emission after duration";

  ParticleEmitter& looping = MakeEmitter();
  looping.burst = 5;
  looping.loop = true;
  looping.duration = 0.5f;
  looping.lifetime = 10;
  looping.Object().SetActive(true);
  Frames(61);  // just past two more cycles
  EXPECT_EQ(looping.Particles().size(), 15u);
  looping.Stop();
  EXPECT_FALSE(looping.IsPlaying());
  Frames(60);
  EXPECT_EQ(looping.Particles().size(), 15u) << "stopping keeps the live particles";
}

TEST_F(ParticlesTest, DirectionFollowsItsSpaceAndGravityPullsDown) {
  using Space = ParticleEmitter::Space;
  struct Case {
    const char* what;
    Space space;
    Quat rotation;
    Vec2 direction;
  };
  const Case cases[] = {
      {"local, upright", Space::Local, Quat::Identity(), {1, 0}},
      {"local, turned a quarter", Space::Local, Quat::FromZ(90), {0, 1}},
      {"local, mirrored", Space::Local, Quat::FromY(180), {-1, 0}},
      {"world, turned a quarter", Space::World, Quat::FromZ(90), {1, 0}},
      {"world, mirrored", Space::World, Quat::FromY(180), {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleEmitter& e = MakeEmitter();
    e.directionSpace = c.space;
    e.Object().localRotation = c.rotation;
    e.directionDegrees = 0;
    e.spreadDegrees = 0;
    e.speedMin = e.speedMax = 2;
    e.burst = 1;
    e.Object().SetActive(true);
    ASSERT_EQ(e.Particles().size(), 1u);
    const Vec2 v = e.Particles()[0].velocity;
    EXPECT_NEAR(v.x, c.direction.x * 2, 1e-4f);
    EXPECT_NEAR(v.y, c.direction.y * 2, 1e-4f);
  }

  ParticleEmitter& e = MakeEmitter();
  e.directionDegrees = 0;
  e.spreadDegrees = 0;
  e.speedMin = e.speedMax = 1;
  e.gravity = 6;
  e.burst = 1;
  e.Object().SetActive(true);
  Frames(6, 0.05f);
  EXPECT_NEAR(e.Particles()[0].velocity.y, -1.8f, 1e-4f);
  EXPECT_LT(e.Particles()[0].position.y, 0);
}

// A fireball spins as it falls; its trail must stay above it, and what it already shed must not
// swing round with it.
TEST_F(ParticlesTest, ASpinningWorldSpaceTrailStaysBehindInTheWorld) {
  ParticleEmitter& e = MakeEmitter({0, 4, 0});
  e.directionSpace = ParticleEmitter::Space::World;
  e.loop = true;
  e.burst = 0;
  e.rate = 60;
  e.lifetime = 10;
  e.maxParticles = 200;
  e.directionDegrees = 90;
  e.spreadDegrees = 0;
  e.speedMin = e.speedMax = 1;
  e.Object().SetActive(true);
  std::vector<ParticleEmitter::Particle> shed;
  for (int i = 0; i < 30; ++i) {
    e.Object().localRotation = Quat::FromZ(37.0f * static_cast<float>(i));
    e.Object().localPosition.y -= 0.05f;  // falling
    Frames(1);
    if (i == 10) shed = e.Particles();
  }
  ASSERT_GT(shed.size(), 5u);
  ASSERT_GT(e.Particles().size(), shed.size());
  for (const auto& p : e.Particles()) {
    EXPECT_NEAR(p.velocity.x, 0, 1e-4f);
    EXPECT_NEAR(p.velocity.y, 1, 1e-4f);
    EXPECT_NEAR(p.position.x, 0, 1e-4f) << "no particle swung sideways";
  }
  // Nothing removed, so the first particles are the ones seen earlier: moved only by their
  // own velocity since.
  for (size_t i = 0; i < shed.size(); ++i)
    EXPECT_NEAR(e.Particles()[i].position.y, shed[i].position.y + 19.0f / 60, 1e-3f);
}

TEST_F(ParticlesTest, SeededRunsSprayAlikeAndSwitchingOffClears) {
  auto velocities = [this] {
    Random::Seed(7);
    ParticleEmitter& e = MakeEmitter();
    e.Object().SetActive(true);
    std::vector<float> out;
    for (const auto& p : e.Particles()) out.push_back(p.velocity.x);
    e.Object().SetActive(false);
    EXPECT_TRUE(e.Particles().empty());
    EXPECT_FALSE(e.IsPlaying());
    return out;
  };
  EXPECT_EQ(velocities(), velocities());
}

// A freed emitter leaves its list to the next one that needs room (a new copy of an effect made
// during play then takes nothing from the heap); one that needs more room while particles are
// alive keeps them.
TEST_F(ParticlesTest, AFreedEmittersListServesTheNextAndLiveParticlesMoveWithIt) {
  // Sizes no other test uses, so the spare lists left by other tests do not fit better.
  ParticleEmitter& first = MakeEmitter();
  first.maxParticles = 1200;
  first.Object().SetActive(true);
  const auto* storage = first.Particles().data();
  Destroy(first.Object());
  Frames(1);

  ParticleEmitter& next = MakeEmitter();
  next.maxParticles = 1100;
  next.burst = 3;
  next.Object().SetActive(true);
  EXPECT_EQ(next.Particles().data(), storage);
  EXPECT_EQ(next.Particles().size(), 3u);

  ParticleEmitter& big = MakeEmitter();
  big.maxParticles = 1900;
  big.Object().SetActive(true);
  Destroy(big.Object());
  Frames(1);

  next.maxParticles = 1800;  // more room than its list has, with particles alive
  const std::vector<ParticleEmitter::Particle> alive = next.Particles();
  next.Emit(1);
  ASSERT_EQ(next.Particles().size(), alive.size() + 1);
  EXPECT_GE(next.Particles().capacity(), 1800u);
  for (size_t i = 0; i < alive.size(); ++i)
    EXPECT_EQ(next.Particles()[i].position, alive[i].position) << i;
}

// Lists kept at a scene load serve a burst of new effects in play, more at once than were ever
// live before: each takes a kept list instead of the heap, and topping up keeps the count.
TEST_F(ParticlesTest, KeptSpareListsServeABurstOfNewEmitters) {
  ParticleEmitter::KeepSpare(3, 5000);  // more room than other tests leave
  ParticleEmitter::KeepSpare(3, 5000);
  std::vector<size_t> rooms;
  for (int i = 0; i < 4; ++i) {
    ParticleEmitter& e = MakeEmitter();
    e.maxParticles = 4000;
    e.Object().SetActive(true);
    rooms.push_back(e.Particles().capacity());
  }
  EXPECT_EQ(rooms, (std::vector<size_t>{5000, 5000, 5000, 4000}));
}

}  // namespace
