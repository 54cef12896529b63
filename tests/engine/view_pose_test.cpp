#include "engine/view_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/physics.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr float kFrame = 1.0f / 30;  // one physics step in some frames, two in others
constexpr float kTol = 1e-4f;

class ViewPoseTest : public EngineTest {
 protected:
  // A body drifting right at `speed` with no gravity, and a child object drawn on it.
  static SceneObject& Drifter(Vec3 at, float speed, SceneObject** child = nullptr) {
    SceneObject& o = Make("drifter");
    o.localPosition = at;
    auto* b = o.AddComponent<Body>();
    b->gravityScale = 0;
    b->angularDamping = 0;
    b->SetVelocity({speed, 0});
    o.AddComponent<Collider>()->size = {0.2f, 0.2f};
    SceneObject& art = Make("art", &o);
    art.localPosition = {0.5f, 0, 0};
    if (child) *child = &art;
    return o;
  }
};

// Each frame draws the body as it was one step before the frame's time: it moves by the same
// distance every frame, though the simulation moves it one step in some frames and two in
// others.
TEST_F(ViewPoseTest, DrawnPositionsMoveEvenlyWhileStepsComeUnevenly) {
  SceneObject* art = nullptr;
  SceneObject& o = Drifter({0, 0, 0}, 3, &art);
  std::set<int> stepsPerFrame;
  const int64_t stepsAtStart = Physics::StepCount();
  for (int frame = 1; frame <= 12; ++frame) {
    const int64_t steps = Physics::StepCount();
    Frames(1, kFrame);
    stepsPerFrame.insert(static_cast<int>(Physics::StepCount() - steps));
    const float shown = 3 * (frame * kFrame - Time::FixedStep());
    EXPECT_NEAR(ViewPose::Position(o).x, shown, kTol) << "frame " << frame;
    EXPECT_NEAR(ViewPose::Position(*art).x, shown + 0.5f, kTol) << "frame " << frame;
    EXPECT_NEAR(ViewPose::Blend(), std::fmod(frame * kFrame, Time::FixedStep()) / 0.02f, kTol);
  }
  EXPECT_EQ(stepsPerFrame, (std::set<int>{1, 2}));
  // The simulation itself is where the last of its 20 steps left it.
  ASSERT_EQ(Physics::StepCount() - stepsAtStart, 20);
  EXPECT_NEAR(o.Position().x, 3 * 20 * Time::FixedStep(), kTol);
}

// A child of a turning body is drawn turned with it, about the body's drawn place.
TEST_F(ViewPoseTest, ATurningBodyCarriesItsChildrenRoundIt) {
  SceneObject* art = nullptr;
  SceneObject& o = Drifter({2, 1, 0}, 0, &art);
  art->localPosition = {1, 0, 0};
  const float spin = 1.5f;  // radians per second
  o.GetComponent<Body>()->SetAngularVelocity(spin);
  Frames(7, kFrame);
  const float angle = spin * (7 * kFrame - Time::FixedStep());
  const Vec3 drawn = ViewPose::Position(*art);
  EXPECT_NEAR(drawn.x, 2 + std::cos(angle), kTol);
  EXPECT_NEAR(drawn.y, 1 + std::sin(angle), kTol);
  EXPECT_FALSE(std::abs(art->Position().x - drawn.x) < kTol) << "not blended at all";
}

// Objects placed by game code are drawn where they are, never slid from where they were.
TEST_F(ViewPoseTest, ObjectsPlacedAnewAreDrawnWhereTheyAre) {
  struct Case {
    const char* what;
    void (*place)(SceneObject&);
  };
  const Case cases[] = {
      {"moved",
       [](SceneObject& o) {
         o.SetPosition({-4, 2, 0});
       }},
      {"reused from a pool",
       [](SceneObject& o) {
         o.SetActive(false);
         o.SetPosition({-4, 2, 0});
         o.SetActive(true);
       }},
      {"switched off and on where it stood",
       [](SceneObject& o) {
         o.SetActive(false);
         o.SetActive(true);
       }},
      {"carried by a parent moved by code",
       [](SceneObject& o) {
         SceneObject& parent = Make("parent");
         o.SetParent(&parent);
         parent.SetPosition({-4, 2, 0});
       }},
  };
  for (const Case& c : cases) {
    Engine::Reset();
    SceneObject* art = nullptr;
    SceneObject& o = Drifter({0, 0, 0}, 6, &art);
    EXPECT_NEAR(ViewPose::Position(o).x, 0, kTol) << c.what << ": drawn before any step";
    Frames(4, kFrame);
    ASSERT_GT(ViewPose::Blend(), 0.5f);
    c.place(o);
    EXPECT_EQ(ViewPose::Position(o), o.Position()) << c.what;
    EXPECT_EQ(ViewPose::Position(*art), art->Position()) << c.what;
    // From its next step on it is blended again, from the new place.
    const Vec3 placed = o.Position();
    Frames(1, kFrame);
    const Vec3 drawn = ViewPose::Position(o);
    EXPECT_GE(drawn.x, placed.x - kTol) << c.what;
    EXPECT_LE(drawn.x, o.Position().x + kTol) << c.what;
    EXPECT_NEAR(drawn.y, placed.y, kTol) << c.what;
  }
}

}  // namespace
