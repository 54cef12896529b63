// FieldSnapshot: the play field as a player sees it at one moment — the character, the rocks
// in the air, the flames and the items on the ground, where the character turns by itself and
// where it banks — in plain numbers, so that planning needs no scene.
#pragma once

#include <cstdint>
#include <vector>

struct FieldRock {
  float x = 0, y = 0;
  float radius = 0.25f;
  float speed = 2;     // falling, world units per second
  float endY = -2.6f;  // height of whatever ends its fall below it (ground, rock block)
  bool leavesFlame = false;
};

struct FieldFlame {
  float x = 0;
  float halfWidth = 0.225f;
};

enum class PickupKind : uint8_t { Gem, Shield, Speed };

struct FieldPickup {
  float x = 0, y = 0;
  float radius = 0.28f;
  PickupKind kind = PickupKind::Gem;
  int32_t gems = 0;
  float heavy = 1;                    // the carrying character's speed divisor (gems)
  float boost = 1, boostSeconds = 0;  // a speed item's multiplier and its length
};

struct FieldSnapshot {
  // --- the character
  bool hasPlayer = false;
  bool playing = false;  // runs and takes taps
  float x = 0;
  float vx = 0;  // its signed running speed; the sign is its facing (0 faces left)
  float halfWidth = 0.3f;
  float bottom = -2.6f, top = -1.7f;
  bool holding = false;
  bool shield = false;
  bool boosting = false;
  float runSpeed = 7;         // world units per second with empty hands
  float itemHeavy = 1;        // divisor of runSpeed while carrying
  float smoothK = 1.0f / 21;  // share of the gap to the running speed closed per physics step
  float physicsStep = 0.02f;

  // --- the field, as centre positions of the character. A trigger notices the character a
  // physics step after it arrives (contact begin) and acts from the step after that on
  // (contact stay); a turn marker turns it only while the marker still lies ahead.
  float leftMarkerX = -6.4f, rightMarkerX = 6.0f;  // the turn markers' centres
  float leftTurnX = -5.95f;                        // running left it touches the left marker here
  float rightTurnX = 5.55f;                        // running right it touches the right marker here
  // From this speed on a marker may miss the character: one step past touching, its centre has
  // already passed the marker's.
  float markerMissSpeed = 7.5f;
  bool zoneActive = true;  // the throw zone is open
  float zoneX = -5.3f;     // running left it touches the throw zone here
  float flameHalfWidth = 0.225f;
  float flameSeconds = 4;  // how long a fireball's flame burns

  std::vector<FieldRock> rocks;
  std::vector<FieldFlame> flames;
  std::vector<FieldPickup> pickups;
};
