/*
 * Puts the engine's process-wide state back to a fixed start before each test and clears it
 * afterwards, so that tests don't inherit scenes, time scale or preferences.
 */
#include "tests/support/engine_fixture.h"

#include <cmath>

void EngineTest::SetUp() {
  Engine::Reset();
  Random::Seed(12345);
  Scenes::SetLoadFrames(Scenes::kDefaultLoadFrames);  // a test may have set another
  LocalPrefs::Close();
  LocalPrefs::DeleteAll();
  Time::SetScale(1);
}

void EngineTest::TearDown() {
  Engine::Reset();
  Time::SetScale(1);
  LocalPrefs::Close();
  LocalPrefs::DeleteAll();
}

void EngineTest::RunSeconds(float seconds, float dt) {
  // Rounds because a quotient such as 59.99 would lose a frame if truncated.
  const int n = static_cast<int>(std::lround(seconds / dt));
  Frames(n, dt);
}
