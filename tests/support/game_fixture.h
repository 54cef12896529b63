// GameSceneTest: the real game, booted headless. Registers the content, loads the boot scene
// and runs 1/30 s frames until the game scene "demo" is up and its controller's start-up has
// run (GameManager::Instance->Player is the spawned copy when the roster has a character).
// Preferences are in memory, the random seed is fixed and GlobalValue starts from its
// process defaults, so every test begins from a fresh install.
#pragma once

#include <string>

#include "tests/support/engine_fixture.h"

class GameManager;
class Player;

class GameSceneTest : public EngineTest {
 protected:
  static constexpr float kGameDt = 1.0f / 30.0f;

  void SetUp() override;
  void TearDown() override;

  // Called after the engine is reset and before the boot scene loads: seed preferences or
  // global values here.
  virtual void BeforeBoot() {}

  // Boots again (after changing preferences, for instance); the fixture's SetUp calls it.
  void Boot();

  // Runs 1/30 s frames for `seconds` of real frame time.
  static void RunSeconds(float seconds) { EngineTest::RunSeconds(seconds, kGameDt); }
  static void RunFrames(int n) { Frames(n, kGameDt); }
  // Presses the active button with this object name and runs one 1/30 s frame.
  static bool Press(const std::string& name);

  static GameManager& Gm();
  static ::Player* CurrentPlayer();
};
