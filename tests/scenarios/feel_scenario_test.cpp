// How play feels in the real game scene: a tap reaches the physics of the frame it came in.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics.h"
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

}  // namespace
