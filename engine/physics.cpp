/*
 * Keeps a per-world table that turns layer names into bit positions, and passes the physics calls
 * on to the one PhysicsSystem. Index alone adds names; Mask goes through it, while Name only
 * reads.
 */
#include "engine/physics.h"

#include <array>

#include "engine/log.h"
#include "engine/physics_system.h"
#include "engine/world.h"

namespace {

struct LayerTable {
  std::array<std::string, Layers::kCount> names;
  // Starts at 1 because slot 0 is taken by "Default"; slots below count are in use, and none is
  // ever released, so indices stay stable.
  int count = 1;
  LayerTable() { names[0] = "Default"; }
};

// Per world: each game names its layers in its own order.
LayerTable& Table() { return World::Current().Get<LayerTable>(); }

}  // namespace

int Layers::Index(std::string_view name) {
  LayerTable& t = Table();
  if (name.empty()) {
    Log::Error("Layers: a layer needs a name");
    return 0;
  }
  for (int i = 0; i < t.count; ++i)
    if (t.names[i] == name) return i;
  if (t.count == kCount) {
    Log::Error("Layers: no free layer for '{}', all {} are taken", name, kCount);
    return 0;
  }
  t.names[t.count] = std::string(name);
  // Returns the slot just filled, then counts it: in a fresh table the first new name gets 1 and
  // count becomes 2.
  return t.count++;
}

const std::string& Layers::Name(int index) {
  // Static, so the reference returned for a bad index outlives the call.
  static const std::string kNone;
  const LayerTable& t = Table();
  return index >= 0 && index < t.count ? t.names[index] : kNone;
}

uint32_t Layers::Mask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  // Index stays within 0 to 31, so the unsigned shift is defined even for the top bit. With
  // "Default" and a layer at 3, the mask is 1 | 8 = 9.
  for (std::string_view n : names) mask |= 1u << Index(n);
  return mask;
}

void Physics::Install() { PhysicsSystem::Get(); }

void Physics::SetGravity(Vec2 g) { PhysicsSystem::Get().SetGravity(g); }

void Physics::SetLayersIgnored(int layerA, int layerB, bool ignored) {
  PhysicsSystem::Get().SetLayersIgnored(layerA, layerB, ignored);
}

bool Physics::AreLayersIgnored(int layerA, int layerB) {
  return PhysicsSystem::Get().LayersIgnored(layerA, layerB);
}

Physics::RayHit Physics::RayCast(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask) {
  return PhysicsSystem::Get().RayCast(origin, direction, distance, layerMask);
}

void Physics::StepWorldOnly(float dt) { PhysicsSystem::Get().StepWorldOnly(dt); }

double Physics::StepMilliseconds() { return PhysicsSystem::Get().StepMilliseconds(); }

int64_t Physics::StepCount() { return PhysicsSystem::Get().Steps(); }

size_t Physics::BodyCount() {
  return static_cast<size_t>(PhysicsSystem::Get().World().GetBodyCount());
}
