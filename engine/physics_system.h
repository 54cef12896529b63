// PhysicsSystem: owns the b2World and runs the physics part of each fixed step (sync, torques,
// world step, write-back, trigger contact calls). Internal to engine/physics*; game code uses
// Body, Collider and Physics from engine/physics.h.
#pragma once

#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"

class PhysicsSystem final : public EngineSystem {
 public:
  // The installed system, created (and added to the engine) on first use.
  static PhysicsSystem& Get();

  b2World& World() { return *world_; }

  void PhysicsStep(float dt) override;
  void SceneUnloading(Scene& scene) override;
  void Reset() override;

  // --- registry of live b2 objects
  void AddBody(Body* b);
  void RemoveBody(Body* b);
  // A body was switched on or off: the next step re-reads which bodies are on.
  void BodySwitched() { enabledDirty_ = true; }
  void TorqueAdded() { torqueAdded_ = true; }
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  // A b2Body at the object's transform, linked to it.
  b2Body* CreateLinkedBody(physics_detail::BodyLink& link, const SceneObject& object,
                           b2BodyDef& def);
  // Records that physics and the object agree now.
  static void Relink(physics_detail::BodyLink& link, const SceneObject& object);

  // --- trigger contacts
  // The collider switched off: no more calls reach its side of its contacts.
  void BreakContacts(const Collider* c);
  // The collider is about to be freed: its contacts are dropped without calls.
  void DropContacts(const Collider* c);

  // --- layers
  bool LayersIgnored(int a, int b) const;
  void SetLayersIgnored(int a, int b, bool ignored);

  void SetGravity(Vec2 g);
  Physics::RayHit RayCast(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask);
  void StepWorldOnly(float dt);
  // Time Box2D spent in the game's world steps so far, by its own clock.
  double StepMilliseconds() const { return stepMilliseconds_; }
  // The game's world steps so far.
  int64_t Steps() const { return steps_; }

  // Scratch list for subtree walks (body creation); reused to avoid allocating.
  std::vector<Collider*>& ScratchColliders() { return scratchColliders_; }

 private:
  PhysicsSystem();
  double stepMilliseconds_ = 0;
  int64_t steps_ = 0;

  // A trigger contact as the game sees it. Keyed by the collider pair, so a contact that Box2D
  // ends and re-creates between two steps (a body type switch) goes on unbroken.
  struct TriggerPair {
    Collider* a;
    Collider* b;
    b2Contact* contact;  // while Box2D reports it touching, else null
    bool begun = false;  // OnContactBegin was delivered
    bool skipA = false;  // that side was switched off: no more calls to it
    bool skipB = false;
    bool dead = false;  // a collider was freed: drop without calls
    uint8_t phase = 0;  // what this dispatch delivers (see Dispatch)
  };

  class Listener final : public b2ContactListener {
   public:
    explicit Listener(PhysicsSystem& s) : s_(s) {}
    void BeginContact(b2Contact* contact) override { s_.OnBegin(contact); }
    void EndContact(b2Contact* contact) override { s_.OnEnd(contact); }

   private:
    PhysicsSystem& s_;
  };

  class Filter final : public b2ContactFilter {
   public:
    explicit Filter(PhysicsSystem& s) : s_(s) {}
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;

   private:
    PhysicsSystem& s_;
  };

  void CreateWorld();
  void DestroyWorld();
  void SyncFromObjects();
  void WriteToObjects();
  void Dispatch();
  // Box2D callbacks: bookkeeping only, never game code or Box2D calls.
  void OnBegin(b2Contact* contact);
  void OnEnd(b2Contact* contact);

  std::unique_ptr<b2World> world_;
  Listener listener_{*this};
  Filter filter_{*this};
  Vec2 gravity_{0, -9.81f};
  std::array<uint32_t, Layers::kCount> ignored_{};  // bit j of [i]: layers i and j ignored

  std::vector<Body*> bodies_;
  std::vector<Body*> enabled_;  // the switched-on ones, in the order of bodies_
  bool enabledDirty_ = false;
  bool torqueAdded_ = false;  // some AddTorque since the last step
  std::vector<Collider*> colliders_;
  std::vector<TriggerPair> pairs_;
  int endedPairs_ = 0;  // pairs no longer touching and not yet dispatched (upper bound)
  bool dispatching_ = false;
  std::vector<Collider*> scratchColliders_;
};
