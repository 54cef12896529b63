// 2D physics for scene objects, over Box2D: a Body makes its object simulated, Colliders give
// it boxes and circles (solid or trigger), named layers and a per-pair ignore rule filter what
// touches what, and ray casts find the ground. Game code never sees Box2D.
//
// Once per fixed step, after every component's OnPhysicsStep, the physics system:
//   1. moves each body to its object's transform if game code moved the object (also static
//      bodies), and re-filters colliders whose object changed layer;
//   2. applies the torques added since the last step;
//   3. steps the world;
//   4. writes dynamic and kinematic bodies back to their objects (x, y and the z angle;
//      the object's z is kept);
//   5. calls OnContactBegin / OnContactStay / OnContactEnd for trigger contacts.
//
// Trigger contacts (at least one of the two colliders a trigger; solid pairs only push):
// OnContactBegin(other) after the step in which the contact began (Box2D notices an overlap at
// the start of the step after the motion that made it), OnContactStay(other) after every later
// step while it lasts, OnContactEnd(other) after the step in which it ended. The calls go to
// the enabled components of both colliders' objects, one object after the other; each call is
// skipped when its object has been switched off or destroyed (or its collider switched off) in
// the meantime, so a rock that switches itself off in OnContactBegin still hits the player.
// A collider switched off gets no further calls, and the other side gets OnContactEnd after the
// next step. A freed collider's contacts end without any call, since nothing may be handed a
// freed collider.
//
// Contacts are only created when at least one of the two bodies is dynamic: a kinematic or
// static body never touches another kinematic or static one, triggers included. That is why
// falling rocks are dynamic bodies with gravityScale 0 rather than kinematic ones.
//
// Bodies never sleep: Box2D skips contact updates between sleeping bodies, and a trigger must
// notice a resting body that a moved (or re-filtered) trigger now overlaps.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/small_pool.h"

class b2Body;
class b2Fixture;
class PhysicsSystem;

// 32 named layers; "Default" is 0. A new name gets the next free index on first use. Names
// are kept across Engine::Reset, so an index cached by game code stays valid.
class Layers {
 public:
  static constexpr int kCount = 32;
  // The index of `name`, assigned on first use; logs an error and returns 0 when all 32 are
  // taken (or the name is empty).
  static int Index(std::string_view name);
  // The name of a layer; "" for an index out of range or not assigned yet.
  static const std::string& Name(int index);
  // Bit i set for each named layer i (names are assigned like Index does).
  static uint32_t Mask(std::initializer_list<std::string_view> names);
};

enum class BodyType { Static, Kinematic, Dynamic };

namespace physics_detail {
// A b2Body and the transforms at which physics and its object last agreed; a difference on
// the object side means game code moved the object.
struct BodyLink {
  b2Body* body = nullptr;
  Vec3 objectPosition;
  Quat objectRotation;
  Vec2 bodyPosition;
  float bodyAngle = 0;  // radians
};
// The shape fields of a Collider as they were when its fixture was built.
struct ShapeParams {
  int shape = 0;
  Vec2 size, offset;
  float radius = 0, density = 0, friction = 0, restitution = 0;
  bool operator==(const ShapeParams&) const = default;
};
}  // namespace physics_detail

class Collider;

// The physics body of its object (at most one per object; a second one logs an error and
// does nothing). Colliders on the object and on children without a Body of their own are
// its shapes. The settings below are read when the body is created and again at every step,
// so changing them at run time takes effect at the next step.
class Body : public Component {
 public:
  BodyType type = BodyType::Dynamic;  // set before the object goes live, or SetKinematic later
  float gravityScale = 1;
  bool fixedRotation = false;
  float linearDamping = 0, angularDamping = 0.05f;

  // World units per second. Before the body exists, the value it will start with.
  Vec2 Velocity() const;
  void SetVelocity(Vec2 v);
  bool IsKinematic() const;
  // Switches between kinematic and dynamic at once (also at run time). A trigger contact that
  // goes on across the switch is not ended and begun again.
  void SetKinematic(bool kinematic);
  // A turning force applied over the next physics step (not an impulse).
  void AddTorque(float torque);
  // Radians per second, counter-clockwise.
  float AngularVelocity() const;
  void SetAngularVelocity(float w);

  // Drawing only (ViewPose): the pose `blend` of the way from where the last physics step found
  // the body to where it left it, as a world position and a turn about z from the pose now.
  // False when the body is to be drawn where it is: it took no part in that step, was switched
  // on since, or game code has moved its object since.
  bool StepBlend(float blend, Vec2& position, float& turnRadians) const;

  // Creates the b2Body on first enabling; on later ones moves it to the object's transform,
  // at rest, and enables it.
  void OnEnable() override;
  // Disables the b2Body: no contacts, no motion; it stays in the world.
  void OnDisable() override;
  // Frees the b2Body; colliders that outlive it re-attach (to a Body above, or static).
  void OnDestroy() override;

 private:
  friend class PhysicsSystem;
  friend class Collider;

  void ApplySettings();

  physics_detail::BodyLink link_;
  // Attached, with a fixture on link_.body; from the block pool, as bodies come and go in play.
  std::vector<Collider*, PoolAllocator<Collider*>> colliders_;
  int index_ = -1;                    // in the system's body list
  Vec2 startVelocity_;
  float startAngularVelocity_ = 0;
  float pendingTorque_ = 0;
  // Where the last step it took part in (numbered stepNumber_) found it: the older of the two
  // poses it is drawn between.
  Vec2 stepFrom_;
  float stepFromAngle_ = 0;
  int64_t stepNumber_ = -1;
  bool inert_ = false;  // a second Body on the object
  bool dying_ = false;
};

// A box or circle on its object; attaches to the Body on its own object or the nearest
// ancestor; with no Body anywhere above it, it gets a static body of its own at the object's
// transform (moved along when the object is moved). The object's lossy scale (and, on a child,
// its placement relative to the Body) is read when it is enabled; the fields below may also be
// changed later (say, right after AddComponent on a live object): the shape is rebuilt at the
// next step.
class Collider : public Component {
 public:
  enum class Shape { Box, Circle };
  Shape shape = Shape::Box;
  Vec2 size{1, 1};      // box, before the object's scale
  float radius = 0.5f;  // circle, before scale (uses the larger of x/y scale)
  Vec2 offset{0, 0};    // in the object's local space (scaled like the shape)
  float density = 1, friction = 0.4f, restitution = 0;

  // A trigger (sensor) reports contacts but never pushes; a solid one collides physically and
  // reports nothing.
  bool IsTrigger() const { return trigger_; }
  // Also at run time: the shape is rebuilt, so its current contacts end and begin anew.
  void SetTrigger(bool trigger);
  // The Body its shape is on; null while it has a static body of its own or is switched off.
  Body* AttachedBody() const { return body_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsSystem;
  friend class Body;

  // The Body this collider belongs to (own object first, then ancestors), or null.
  Body* FindBody() const;
  physics_detail::ShapeParams Params() const;
  void Attach();
  void Detach();

  b2Fixture* fixture_ = nullptr;
  Body* body_ = nullptr;
  physics_detail::BodyLink own_;  // its own static body when no Body is above it
  physics_detail::ShapeParams built_;
  int index_ = -1;  // in the system's collider list
  int layer_ = 0;   // the layer its contacts were last filtered with
  bool trigger_ = false;
};

class Physics {
 public:
  // Creates the world and registers the physics system with the engine; idempotent. Body and
  // Collider call it when enabled, so no one else has to.
  static void Install();
  static void SetGravity(Vec2 g);  // default (0, -9.81); back to it on Engine::Reset
  // Whether contacts between the two layers are ignored (solid and trigger alike). Applied at
  // once to existing contacts, which end at the next step; re-filters only when the value
  // changes, so calling it every frame is cheap. Back to "nothing ignored" on Engine::Reset.
  static void SetLayersIgnored(int layerA, int layerB, bool ignored);
  static bool AreLayersIgnored(int layerA, int layerB);

  struct RayHit {
    bool hit = false;
    Vec2 point;
    float distance = 0;
    Collider* collider = nullptr;
  };
  // Closest hit along `direction` (normalised inside) within `distance`, against colliders on
  // the layers of `layerMask` (bit i = layer i). Triggers count too. Sees bodies where the last
  // physics step left them; a shape the ray starts inside is not hit.
  static RayHit RayCast(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask);

  // Bare world step of everything currently in the world (for the benchmark that compares a
  // game frame against the bare Box2D step). Nothing is synced or dispatched.
  static void StepWorldOnly(float dt);
  // Bodies in the world, switched off ones included.
  static size_t BodyCount();
  // Milliseconds Box2D spent inside the game's world steps so far (its own profile clock):
  // the bare step of exactly the bodies and contacts of those frames.
  static double StepMilliseconds();
  // The fixed steps that stepped the world so far (never reset).
  static int64_t StepCount();
};
