/*
 * Finds the nearest Body up the parent chain and moves a world point with it, from its simulated
 * place to its drawn one. The blend is kept per world.
 */
#include "engine/view_pose.h"

#include <algorithm>
#include <cmath>

#include "engine/physics.h"
#include "engine/scene_object.h"
#include "engine/world.h"

namespace {
PerWorld<float> gBlend{0.0f};
}  // namespace

float ViewPose::Blend() { return gBlend; }

void ViewPose::SetBlend(float blend) { gBlend = std::clamp(blend, 0.0f, 1.0f); }

// With the pivot at (2, 0), its drawn place at (3, 0) and a quarter turn, (3, 0) goes to (3, 1).
Vec3 ViewPose::Shift::Apply(Vec3 world) const {
  if (!blended) return world;
  const float dx = world.x - pivot.x, dy = world.y - pivot.y;
  return {to.x + turnCos * dx - turnSin * dy, to.y + turnSin * dx + turnCos * dy, world.z};
}

ViewPose::Shift ViewPose::Of(const SceneObject& o) {
  Shift shift;
  for (const SceneObject* holder = &o; holder; holder = holder->Parent()) {
    const Body* body = holder->GetComponent<Body>();
    if (!body) continue;
    float turn = 0;
    // The nearest body decides alone, even when disabled. A fresh Shift drops anything already
    // written to shift.to.
    if (!body->IsActiveAndEnabled() || !body->StepBlend(gBlend, shift.to, turn)) return Shift{};
    // Carried along with the body: its drawn place, turned about it by the drawn turn.
    shift.blended = true;
    shift.pivot = holder->Position();
    shift.turnCos = std::cos(turn);
    shift.turnSin = std::sin(turn);
    return shift;
  }
  return shift;
}

Vec3 ViewPose::LocalToWorld(const SceneObject& o, Vec3 local) {
  return Of(o).Apply(o.LocalToWorld(local));
}
