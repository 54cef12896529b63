/*
 * Builds a Box2D fixture from a collider's fields and takes it down again. Attach hangs the
 * fixture on the nearest Body at or above the object, or on a static b2Body of the collider's own;
 * Detach undoes whichever was chosen. Changed settings are handled by a Detach and Attach pair,
 * and both return early when there is nothing to do.
 */
#include <algorithm>
#include <cmath>

#include "engine/physics_system.h"
#include "engine/scene_object.h"

namespace {

constexpr float kRadPerDeg = 3.14159265358979f / 180.0f;
// Box2D cannot build a shape with no area; anything smaller is made this size.
constexpr float kMinExtent = 0.005f;

}  // namespace

void Collider::SetTrigger(bool trigger) {
  if (trigger_ == trigger) return;
  trigger_ = trigger;
  if (fixture_) {
    Detach();
    Attach();
  }
}

Body* Collider::FindBody() const {
  for (const SceneObject* o = &Object(); o; o = o->Parent()) {
    Body* b = o->GetComponent<Body>();
    if (b && !b->dying_) return b;
  }
  return nullptr;
}

// The step's sync compares this snapshot with `built_` and rebuilds the collider when they differ.
physics_detail::ShapeParams Collider::Params() const {
  return {static_cast<int>(shape), size, offset, radius, density, friction, restitution};
}

void Collider::Attach() {
  if (fixture_) return;
  PhysicsSystem& s = PhysicsSystem::Get();
  SceneObject& o = Object();
  const Vec3 scale = o.LossyScale();
  b2Vec2 center(offset.x * scale.x, offset.y * scale.y);
  float angle = 0;

  b2Body* target = nullptr;
  Body* b = FindBody();
  // A Body whose b2Body does not exist yet is passed over for a static one; its OnEnable moves the
  // collider across later.
  if (b && b->link_.body) {
    body_ = b;
    target = b->link_.body;
    b->colliders_.push_back(this);
    if (&b->Object() != &o) {
      // On a child: placed where it is now relative to the body's object.
      const SceneObject& bo = b->Object();
      const Vec3 world = o.LocalToWorld(Vec3(offset.x, offset.y, 0));
      // Undoes the body's turn: with the body at (10, 0) turned 90 degrees, a world point (10, 2)
      // becomes (2, 0).
      const Vec3 rel = bo.Rotation().Conjugate().Rotate(world - bo.Position());
      center.Set(rel.x, rel.y);
      angle = (o.Rotation().ZDegrees() - bo.Rotation().ZDegrees()) * kRadPerDeg;
    }
  } else {
    b2BodyDef def;  // static, no Body component
    target = s.CreateLinkedBody(own_, o, def);
  }

  b2PolygonShape box;
  b2CircleShape circle;
  b2FixtureDef fd;
  if (shape == Shape::Box) {
    // Half extents, made positive for mirrored objects: size 2 at scale -3 gives 3.
    const float hx = std::max(std::abs(size.x * scale.x) * 0.5f, kMinExtent);
    const float hy = std::max(std::abs(size.y * scale.y) * 0.5f, kMinExtent);
    box.SetAsBox(hx, hy, center, angle);
    fd.shape = &box;
  } else {
    // A circle cannot stretch, so the larger axis counts: radius 0.5 at scale (1, 3) becomes 1.5.
    const float s2 = std::max(std::abs(scale.x), std::abs(scale.y));
    circle.m_p = center;
    circle.m_radius = std::max(radius * s2, kMinExtent);
    fd.shape = &circle;
  }
  fd.density = density;
  fd.friction = friction;
  fd.restitution = restitution;
  fd.isSensor = trigger_;
  fd.userData.pointer = reinterpret_cast<uintptr_t>(this);
  layer_ = o.layer;
  built_ = Params();
  fixture_ = target->CreateFixture(&fd);
  s.AddCollider(this);
}

void Collider::Detach() {
  if (!fixture_) return;
  PhysicsSystem& s = PhysicsSystem::Get();
  if (body_) {
    std::erase(body_->colliders_, this);
    if (body_->link_.body) body_->link_.body->DestroyFixture(fixture_);
    body_ = nullptr;
  } else if (own_.body) {
    // Frees the fixture along with its body.
    s.World().DestroyBody(own_.body);
    own_.body = nullptr;
  }
  fixture_ = nullptr;
  s.RemoveCollider(this);
}

void Collider::OnEnable() { Attach(); }

void Collider::OnDisable() {
  Detach();
  PhysicsSystem::Get().BreakContacts(this);
}

void Collider::OnDestroy() {
  // Contact pairs hold plain pointers to this collider, so they must be dropped before it is
  // freed.
  Detach();
  PhysicsSystem::Get().DropContacts(this);
}
