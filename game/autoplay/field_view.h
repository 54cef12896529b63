// FieldView: reads the play field of the game scene into a FieldSnapshot. It finds the rocks,
// flames, items, zones and markers once per scene (the pool makes every copy when the scene
// starts) and after that only reads positions, so reading costs little and allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ref.h"
#include "game/autoplay/field_snapshot.h"

class Asteroid;
class SceneObject;

class FieldView {
 public:
  FieldView();

  // Fills `out`; false when there is no game scene with a character to read.
  bool Read(FieldSnapshot& out);
  // Forgets what it found; the next read scans the scene again.
  void Invalidate() { anchor_.Set(nullptr); }

 private:
  struct RockEntry {
    Ref<SceneObject> object;
    const Asteroid* asteroid = nullptr;
    float radius = 0.25f;
    bool leavesFlame = false;
  };
  struct FlameEntry {
    Ref<SceneObject> object;
    float halfWidth = 0.225f;
  };
  struct PickupEntry {
    Ref<SceneObject> object;
    FieldPickup pickup;
  };
  struct AreaEntry {
    Ref<SceneObject> object;
    float halfWidth = 0.5f, halfHeight = 0.5f;
  };

  void EnsureFresh();
  // Looks at the objects made since the last scan (all of them after a scene change).
  void Scan(bool fromScratch);
  void Consider(SceneObject& o);

  Ref<SceneObject> anchor_;
  const void* scene_ = nullptr;
  size_t objectCount_ = 0;
  double scannedAt_ = -1;
  uint32_t lastSeenId_ = 0;  // object ids only grow: newer objects have larger ones

  std::vector<RockEntry> rocks_;
  std::vector<FlameEntry> flames_;
  std::vector<PickupEntry> pickups_;
  std::vector<AreaEntry> blocks_;  // rock blocks: rocks over them end on them
  AreaEntry zone_;
  bool hasZone_ = false;
  float leftMarkerEdge_ = -6.25f, rightMarkerEdge_ = 5.85f;  // inner edges of the turn markers
  bool hasLeftMarker_ = false, hasRightMarker_ = false;
  float markerHalfWidth_ = 0.15f;
  float groundTop_ = -2.6f;
  bool groundFound_ = false;
  float flameHalfWidth_ = 0.225f;
};
