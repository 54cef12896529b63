// How play feels in the real game scene: a tap reaches the physics of the frame it came in, and
// the running character is drawn moving evenly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics.h"
#include "engine/view_pose.h"
#include "game/core/game_manager.h"
#include "game/player/player.h"
#include "tests/support/game_fixture.h"
#include "tests/support/ui_driver.h"

namespace {

class FeelScenarioTest : public GameSceneTest {
 protected:
  static Player& P() { return *CurrentPlayer(); }
  static float BodySpeedX() { return P().GetComponent<Body>()->Velocity().x; }

  // At full speed in the middle of the field, where no marker turns the character on its own.
  static void RunToTheMiddle() {
    ASSERT_TRUE(Engine::RunUntil([] { return std::abs(P().Object().Position().x) < 2; },
                                 static_cast<int>(10 / kGameDt), kGameDt));
  }
};

// The physics steps of the tap's own frame turn the character (at 60 fps a frame may hold no
// step: then the next step does).
TEST_F(FeelScenarioTest, ATapTurnsTheCharacterInThePhysicsOfItsOwnFrame) {
  ASSERT_TRUE(Press("PlayButton"));
  Gm().godMode = true;
  RunSeconds(1.5f);
  for (const float dt : {1.0f / 30, 1.0f / 60}) {
    for (int tap = 0; tap < 4; ++tap) {
      RunToTheMiddle();
      const float before = BodySpeedX();
      ASSERT_GT(std::abs(before), 3) << "not running at speed";
      const float x = P().Object().Position().x;
      const int64_t steps = Physics::StepCount();
      ASSERT_TRUE(PressButton("TapArea", dt));
      int frames = 0;  // frames after the tap's own until the first step
      while (Physics::StepCount() == steps && frames < 3) {
        Engine::Frame(dt);
        ++frames;
      }
      EXPECT_LE(frames, dt < 0.02f ? 1 : 0);
      EXPECT_NE(std::signbit(BodySpeedX()), std::signbit(before))
          << "the first step after a tap at " << std::lround(1 / dt) << " fps did not turn";
      const float moved = P().Object().Position().x - x;
      EXPECT_NE(std::signbit(moved), std::signbit(before)) << "moved " << moved;
      RunSeconds(0.4f);
    }
  }
}

// At 30 fps a frame holds one physics step or two; the character is drawn moving the same
// distance every frame all the same.
TEST_F(FeelScenarioTest, TheRunningCharacterIsDrawnMovingEvenly) {
  ASSERT_TRUE(Press("PlayButton"));
  Gm().godMode = true;
  RunSeconds(1.5f);
  RunToTheMiddle();
  const SceneObject& o = P().Object();
  float drawn = ViewPose::Position(o).x, simulated = o.Position().x;
  std::vector<float> drawnMoves, simulatedMoves;
  for (int frame = 0; frame < 8; ++frame) {
    RunFrames(1);
    drawnMoves.push_back(std::abs(ViewPose::Position(o).x - drawn));
    simulatedMoves.push_back(std::abs(o.Position().x - simulated));
    drawn = ViewPose::Position(o).x;
    simulated = o.Position().x;
  }
  const auto [minDrawn, maxDrawn] = std::minmax_element(drawnMoves.begin(), drawnMoves.end());
  const auto [minSimulated, maxSimulated] =
      std::minmax_element(simulatedMoves.begin(), simulatedMoves.end());
  EXPECT_GT(*maxSimulated, 1.5f * *minSimulated) << "the steps came evenly: nothing to show";
  EXPECT_NEAR(*minDrawn, *maxDrawn, 0.01f * *maxDrawn);
  EXPECT_NEAR(*maxDrawn, std::abs(BodySpeedX()) * kGameDt, 0.02f * *maxDrawn);
}

}  // namespace
