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

TEST_F(ParticlesTest, DirectionTurnsWithTheObjectAndGravityPullsDown) {
  struct Case {
    const char* what;
    Quat rotation;
    Vec2 direction;
  };
  const Case cases[] = {
      {"upright", Quat::Identity(), {1, 0}},
      {"turned a quarter", Quat::FromZ(90), {0, 1}},
      {"mirrored", Quat::FromY(180), {-1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleEmitter& e = MakeEmitter();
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

}  // namespace
