// ViewPose: where the platform draws an object. Physics moves bodies in fixed steps of
// Time::FixedStep(), and a frame ends part way into the next step (the remainder of its
// time), so an object a body moves is drawn between its last two physics states by that share
// of a step: motion looks even whether a frame held one step or two. The picture shows the
// simulation one step late, always by the same time.
//
// Drawing only: nothing in the simulation reads these, so digests and replays stay exact. An
// object follows the nearest Body on it or above it, children with it (turns included). It is
// drawn where it is when that body took no part in the last step, was switched on since, or
// game code moved it since (a pool copy placed, a respawn, a scene load): nothing is drawn
// sliding from its old place.
#pragma once

#include "engine/math.h"

class SceneObject;

class ViewPose {
 public:
  // The share of a fixed step the frame's time has run past its last step, in [0, 1).
  static float Blend();

  // How one object's world points move to where they are drawn: about `pivot` (its body's
  // object) by `turn`, then to the body's drawn place. The identity when it is not blended.
  struct Shift {
    bool blended = false;
    Vec3 pivot;
    Vec2 to;
    float turnCos = 1, turnSin = 0;
    Vec3 Apply(Vec3 world) const;
  };
  static Shift Of(const SceneObject& o);

  // A point in `o`'s own space, in the world as drawn.
  static Vec3 LocalToWorld(const SceneObject& o, Vec3 local);
  static Vec3 Position(const SceneObject& o) { return LocalToWorld(o, Vec3{}); }

 private:
  friend class Engine;
  static void SetBlend(float blend);
};
