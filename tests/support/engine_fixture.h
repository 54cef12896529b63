// A clean engine for each test: empty active scene, time at 0, seeded random, in-memory prefs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core.h"
#include "engine/local_prefs.h"

class EngineTest : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  void SetUp() override;
  void TearDown() override;

  // Runs frames of the given length (default 1/60 s).
  static void Frames(int n, float dt = kDt) { Engine::RunFrames(n, dt); }
  // Runs frames until `seconds` of real frame time have passed.
  static void RunSeconds(float seconds, float dt = kDt);
  static SceneObject& Make(const std::string& name, SceneObject* parent = nullptr) {
    return Engine::ActiveScene().CreateObject(name, parent);
  }
};
