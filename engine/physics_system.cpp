#include "engine/physics_system.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/world.h"

namespace {

constexpr float kRadPerDeg = 3.14159265358979f / 180.0f;
constexpr float kDegPerRad = 180.0f / 3.14159265358979f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

enum Phase : uint8_t { kNone, kBegin, kStay, kEnd, kDrop };

Collider* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }

bool ValidLayer(int layer) { return layer >= 0 && layer < Layers::kCount; }

uint32_t LayerBit(int layer) { return ValidLayer(layer) ? 1u << layer : 0u; }

// World values as SceneObject derives them, without the call for a top-level object.
Vec3 WorldPosition(const SceneObject& o) { return o.Parent() ? o.Position() : o.localPosition; }
Quat WorldRotation(const SceneObject& o) { return o.Parent() ? o.Rotation() : o.localRotation; }

// Moves the body to its object when game code moved the object since physics last wrote it.
void TeleportIfMoved(physics_detail::BodyLink& link, const SceneObject& object) {
  const Vec3 p = WorldPosition(object);
  const Quat r = WorldRotation(object);
  if (p == link.objectPosition && r == link.objectRotation) return;
  // Keep the body's own angle when only the position changed: a spinning body carried by
  // its parent must not lose its angle to a quaternion round trip.
  const float angle = r == link.objectRotation ? link.body->GetAngle() : r.ZDegrees() * kRadPerDeg;
  link.body->SetTransform(b2Vec2(p.x, p.y), angle);
  PhysicsSystem::Relink(link, object);
}

}  // namespace

namespace {
// The world's system; its destructor reaches no other state, so the order of freeing is free.
struct Installed {
  std::unique_ptr<PhysicsSystem> system;
};
}  // namespace

PhysicsSystem& PhysicsSystem::Get() {
  Installed& installed = World::Current().Get<Installed>();
  if (!installed.system) [[unlikely]] {
    installed.system.reset(new PhysicsSystem());
    Engine::AddSystem(installed.system.get());
  }
  return *installed.system;
}

PhysicsSystem::PhysicsSystem() {
  bodies_.reserve(1024);
  enabled_.reserve(1024);
  colliders_.reserve(1024);
  pairs_.reserve(512);
  scratchColliders_.reserve(64);
  CreateWorld();
}

void PhysicsSystem::CreateWorld() {
  world_ = std::make_unique<b2World>(b2Vec2(gravity_.x, gravity_.y));
  world_->SetContactListener(&listener_);
  world_->SetContactFilter(&filter_);
  world_->SetAllowSleeping(false);
}

void PhysicsSystem::DestroyWorld() { world_.reset(); }

// --- the step

void PhysicsSystem::PhysicsStep(float dt) {
  SyncFromObjects();
  // Box2D pairs up touched proxies (re-filtered fixtures, type switches) only at the end of a
  // step, so their contacts would begin a step late, and a trigger contact re-created by a type
  // switch would end first. Pairing them now makes them count in this step. It does nothing
  // when no proxy was touched; the world's contact manager is a non-const member.
  const_cast<b2ContactManager&>(world_->GetContactManager()).FindNewContacts();
  world_->Step(dt, kVelocityIterations, kPositionIterations);
  ++steps_;
  // Box2D times its own step (it cannot be switched off); kept for the benchmarks.
  stepMilliseconds_ += world_->GetProfile().step;
  WriteToObjects();
  Dispatch();
}

void PhysicsSystem::SyncFromObjects() {
  if (enabledDirty_) {
    // Switched-off bodies (parked pool copies, mostly) are left out of every step; the list
    // keeps the order of bodies_, so the world sees the same calls in the same order.
    enabledDirty_ = false;
    enabled_.clear();
    for (Body* b : bodies_)
      if (b->link_.body->IsEnabled()) enabled_.push_back(b);
  }
  if (torqueAdded_)  // a torque added to a switched-off body is dropped
    for (Body* b : bodies_)
      if (!b->link_.body->IsEnabled()) b->pendingTorque_ = 0;
  for (Body* b : enabled_) {
    b->ApplySettings();
    TeleportIfMoved(b->link_, b->Object());
    // Drawing blends from here (a body just moved by game code starts from its new place).
    b->stepFrom_ = b->link_.bodyPosition;
    b->stepFromAngle_ = b->link_.bodyAngle;
    b->stepNumber_ = steps_ + 1;
  }
  std::vector<Collider*>& edited = scratchColliders_;
  edited.clear();
  for (Collider* c : colliders_) {
    if (c->own_.body) TeleportIfMoved(c->own_, c->Object());
    const int layer = c->Object().layer;
    if (layer != c->layer_) {
      c->layer_ = layer;
      c->fixture_->Refilter();
    }
    if (!(c->built_ == c->Params())) edited.push_back(c);
  }
  // Rebuilt after the walk: rebuilding reorders the list. Their trigger contacts go on.
  for (Collider* c : edited) {
    c->Detach();
    c->Attach();
  }
  edited.clear();
  if (torqueAdded_) {
    torqueAdded_ = false;
    for (Body* b : enabled_) {
      if (b->pendingTorque_ == 0) continue;
      b->link_.body->ApplyTorque(b->pendingTorque_, true);
      b->pendingTorque_ = 0;
    }
  }
}

void PhysicsSystem::WriteToObjects() {
  for (Body* b : enabled_) {
    b2Body* body = b->link_.body;
    if (body->GetType() == b2_staticBody) continue;
    physics_detail::BodyLink& link = b->link_;
    const b2Vec2 p = body->GetPosition();
    const float angle = body->GetAngle();
    const bool moved = p.x != link.bodyPosition.x || p.y != link.bodyPosition.y;
    const bool turned = angle != link.bodyAngle;
    if (!moved && !turned) continue;
    SceneObject& o = b->Object();
    if (moved) o.SetPosition(Vec3(p.x, p.y, WorldPosition(o).z));
    // Only a body that actually turned overwrites the rotation, so a mirrored (y-turned)
    // object with a fixed-rotation body keeps its mirroring.
    if (turned) o.SetRotation(Quat::FromZ(angle * kDegPerRad));
    Relink(link, o);
  }
}

void PhysicsSystem::Relink(physics_detail::BodyLink& link, const SceneObject& object) {
  link.objectPosition = WorldPosition(object);
  link.objectRotation = WorldRotation(object);
  const b2Vec2 p = link.body->GetPosition();
  link.bodyPosition = Vec2(p.x, p.y);
  link.bodyAngle = link.body->GetAngle();
}

b2Body* PhysicsSystem::CreateLinkedBody(physics_detail::BodyLink& link, const SceneObject& object,
                                        b2BodyDef& def) {
  const Vec3 p = object.Position();
  def.position.Set(p.x, p.y);
  def.angle = object.Rotation().ZDegrees() * kRadPerDeg;
  link.body = world_->CreateBody(&def);
  Relink(link, object);
  return link.body;
}

// --- trigger contacts

void PhysicsSystem::OnBegin(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  if (!fa->IsSensor() && !fb->IsSensor()) return;  // solid contacts only push
  Collider* a = ColliderOf(fa);
  Collider* b = ColliderOf(fb);
  if (endedPairs_ > 0) {
    for (TriggerPair& p : pairs_) {
      if (p.contact || p.dead || p.skipA || p.skipB) continue;
      if ((p.a == a && p.b == b) || (p.a == b && p.b == a)) {
        p.contact = contact;  // ended and re-created since the last dispatch: it goes on
        --endedPairs_;
        return;
      }
    }
  }
  pairs_.push_back(TriggerPair{a, b, contact});
}

void PhysicsSystem::OnEnd(b2Contact* contact) {
  if (!contact->GetFixtureA()->IsSensor() && !contact->GetFixtureB()->IsSensor()) return;
  for (TriggerPair& p : pairs_) {
    if (p.contact != contact) continue;
    p.contact = nullptr;
    ++endedPairs_;
    return;
  }
}

void PhysicsSystem::BreakContacts(const Collider* c) {
  for (TriggerPair& p : pairs_) {
    if (p.a == c) p.skipA = true;
    if (p.b == c) p.skipB = true;
  }
}

void PhysicsSystem::DropContacts(const Collider* c) {
  for (TriggerPair& p : pairs_)
    if (p.a == c || p.b == c) {
      p.dead = true;
      p.contact = nullptr;
    }
  if (!dispatching_) std::erase_if(pairs_, [](const TriggerPair& p) { return p.dead; });
}

void PhysicsSystem::Dispatch() {
  // The phase of every pair is fixed from the state the step left; what handlers change
  // (switching objects off, re-filtering, type switches) shows at the next dispatch.
  const size_t n = pairs_.size();
  for (size_t i = 0; i < n; ++i) {
    TriggerPair& p = pairs_[i];
    if (p.dead)
      p.phase = kDrop;
    else if (p.contact)
      p.phase = p.begun ? kStay : kBegin;
    else
      p.phase = p.begun ? kEnd : kDrop;
  }

  dispatching_ = true;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t phase = pairs_[i].phase;
    if (phase == kDrop || phase == kNone) continue;
    if (phase == kBegin) pairs_[i].begun = true;
    // Side A first, then side B. Before every single call, re-check that the receiving object
    // is still active and its collider still on: a handler may switch off or destroy either
    // object. The other collider is passed even when its object went inactive (a rock that
    // switched itself off still hits the player); freed colliders never reach here.
    for (int side = 0; side < 2; ++side) {
      if (pairs_[i].dead || (side == 0 ? pairs_[i].skipA : pairs_[i].skipB)) continue;
      Collider* self = side == 0 ? pairs_[i].a : pairs_[i].b;
      Collider* other = side == 0 ? pairs_[i].b : pairs_[i].a;
      SceneObject& o = self->Object();
      const auto& comps = o.Components();
      for (size_t j = 0; j < comps.size(); ++j) {
        const TriggerPair& p = pairs_[i];
        if (p.dead || (side == 0 ? p.skipA : p.skipB) || !o.IsActive() || o.IsDestroyed()) break;
        Component* c = comps[j].get();
        if (!c->IsActiveAndEnabled()) continue;
        if (phase == kBegin)
          c->OnContactBegin(*other);
        else if (phase == kStay)
          c->OnContactStay(*other);
        else
          c->OnContactEnd(*other);
      }
    }
  }
  dispatching_ = false;

  std::erase_if(pairs_,
                [](const TriggerPair& p) { return p.dead || p.phase == kEnd || p.phase == kDrop; });
  endedPairs_ = 0;
  for (const TriggerPair& p : pairs_)
    if (!p.contact) ++endedPairs_;
  for (TriggerPair& p : pairs_) p.phase = kNone;
}

bool PhysicsSystem::Filter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  return !s_.LayersIgnored(ColliderOf(a)->layer_, ColliderOf(b)->layer_);
}

// --- registry

void PhysicsSystem::AddBody(Body* b) {
  b->index_ = static_cast<int>(bodies_.size());
  bodies_.push_back(b);
  enabledDirty_ = true;
}

void PhysicsSystem::RemoveBody(Body* b) {
  if (b->index_ < 0) return;
  enabledDirty_ = true;
  Body* last = bodies_.back();
  bodies_[b->index_] = last;
  last->index_ = b->index_;
  bodies_.pop_back();
  b->index_ = -1;
}

void PhysicsSystem::AddCollider(Collider* c) {
  c->index_ = static_cast<int>(colliders_.size());
  colliders_.push_back(c);
}

void PhysicsSystem::RemoveCollider(Collider* c) {
  if (c->index_ < 0) return;
  Collider* last = colliders_.back();
  colliders_[c->index_] = last;
  last->index_ = c->index_;
  colliders_.pop_back();
  c->index_ = -1;
}

// --- scenes and reset

void PhysicsSystem::SceneUnloading(Scene& scene) {
  // Contacts with objects of the scene going away end silently, also for kept objects: no
  // call may hand out a collider that is about to be freed.
  for (TriggerPair& p : pairs_)
    if (p.a->Object().GetScene() == &scene || p.b->Object().GetScene() == &scene) p.dead = true;
  std::erase_if(pairs_, [](const TriggerPair& p) { return p.dead; });
}

void PhysicsSystem::Reset() {
  // Components free their bodies in OnDestroy when the scenes are torn down, before this runs;
  // whatever is still registered is forgotten here so that nothing points into the old world.
  for (Body* b : bodies_) {
    b->link_.body = nullptr;
    b->colliders_.clear();
    b->index_ = -1;
  }
  for (Collider* c : colliders_) {
    c->fixture_ = nullptr;
    c->body_ = nullptr;
    c->own_.body = nullptr;
    c->index_ = -1;
  }
  bodies_.clear();
  enabled_.clear();
  enabledDirty_ = false;
  torqueAdded_ = false;
  colliders_.clear();
  pairs_.clear();
  endedPairs_ = 0;
  ignored_.fill(0);
  gravity_ = Vec2(0, -9.81f);
  DestroyWorld();
  CreateWorld();
}

// --- layers, queries

bool PhysicsSystem::LayersIgnored(int a, int b) const {
  if (!ValidLayer(a) || !ValidLayer(b)) return false;
  return (ignored_[a] >> b) & 1u;
}

void PhysicsSystem::SetLayersIgnored(int a, int b, bool ignored) {
  if (!ValidLayer(a) || !ValidLayer(b)) {
    Log::Error("Physics: no layer pair ({}, {}); layers are 0 to {}", a, b, Layers::kCount - 1);
    return;
  }
  if (LayersIgnored(a, b) == ignored) return;
  if (ignored) {
    ignored_[a] |= 1u << b;
    ignored_[b] |= 1u << a;
  } else {
    ignored_[a] &= ~(1u << b);
    ignored_[b] &= ~(1u << a);
  }
  // Existing contacts are re-checked (and ended) at the next step, lost ones found again.
  for (Collider* c : colliders_)
    if (c->layer_ == a || c->layer_ == b) c->fixture_->Refilter();
}

void PhysicsSystem::SetGravity(Vec2 g) {
  gravity_ = g;
  world_->SetGravity(b2Vec2(g.x, g.y));
}

Physics::RayHit PhysicsSystem::RayCast(Vec2 origin, Vec2 direction, float distance,
                                       uint32_t layerMask) {
  const float length = direction.Length();
  if (!(distance > 0) || !std::isfinite(distance) || !(length > 0) || !std::isfinite(length) ||
      !std::isfinite(origin.x) || !std::isfinite(origin.y))
    return {};
  const Vec2 d = direction * (1.0f / length);

  struct Closest final : b2RayCastCallback {
    uint32_t mask = 0;
    b2Fixture* fixture = nullptr;
    b2Vec2 point;
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2&, float fr) override {
      if (!(mask & LayerBit(ColliderOf(f)->Object().layer))) return -1;  // skip, go on
      fixture = f;
      point = p;
      fraction = fr;
      return fr;  // only closer hits from here on
    }
  } cb;
  cb.mask = layerMask;
  const b2Vec2 from(origin.x, origin.y);
  const b2Vec2 to(origin.x + d.x * distance, origin.y + d.y * distance);
  world_->RayCast(&cb, from, to);
  if (!cb.fixture) return {};
  Physics::RayHit hit;
  hit.hit = true;
  hit.point = Vec2(cb.point.x, cb.point.y);
  hit.distance = cb.fraction * distance;
  hit.collider = ColliderOf(cb.fixture);
  return hit;
}

void PhysicsSystem::StepWorldOnly(float dt) {
  world_->Step(dt, kVelocityIterations, kPositionIterations);
}
