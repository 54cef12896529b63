/*
 * Ties a Body component to a Box2D body through its enable, disable and destroy calls. The b2Body
 * is made on the first enable, only switched off on disable, and freed on destroy; until it
 * exists, velocities wait in start fields that seed it. PhysicsSystem has ApplySettings push
 * edited fields before each step, and records the step data from which StepBlend works out
 * positions between steps.
 */
#include "engine/log.h"
#include "engine/physics_system.h"
#include "engine/scene_object.h"

namespace {

constexpr float kRadPerDeg = 3.14159265358979f / 180.0f;

b2BodyType ToB2(BodyType t) {
  switch (t) {
    case BodyType::Static:
      return b2_staticBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Dynamic:
      break;
  }
  return b2_dynamicBody;
}

}  // namespace

Vec2 Body::Velocity() const {
  if (!link_.body) return startVelocity_;
  const b2Vec2 v = link_.body->GetLinearVelocity();
  return {v.x, v.y};
}

void Body::SetVelocity(Vec2 v) {
  if (link_.body)
    link_.body->SetLinearVelocity(b2Vec2(v.x, v.y));
  else
    startVelocity_ = v;
}

bool Body::IsKinematic() const { return type == BodyType::Kinematic; }

void Body::SetKinematic(bool kinematic) {
  type = kinematic ? BodyType::Kinematic : BodyType::Dynamic;
  if (link_.body) ApplySettings();
}

// Torques add up until the next step, which applies the sum once and clears it; the flag spares
// steps without torque the extra walks over the bodies.
void Body::AddTorque(float torque) {
  pendingTorque_ += torque;
  PhysicsSystem::Get().TorqueAdded();
}

float Body::AngularVelocity() const {
  return link_.body ? link_.body->GetAngularVelocity() : startAngularVelocity_;
}

void Body::SetAngularVelocity(float w) {
  if (link_.body)
    link_.body->SetAngularVelocity(w);
  else
    startAngularVelocity_ = w;
}

bool Body::StepBlend(float blend, Vec2& position, float& turnRadians) const {
  // The sync stamps a body with the number of the step about to run, so a match means it took part
  // in the latest one.
  if (!link_.body || stepNumber_ != PhysicsSystem::Get().Steps()) return false;
  const SceneObject& o = Object();
  if (!(o.Position() == link_.objectPosition) || !(o.Rotation() == link_.objectRotation))
    return false;
  // Moving from x 2 to 6, blend 0.25 gives 3; turning from 0 to 1 radian gives -0.75, an offset
  // back from the body's current angle.
  position = stepFrom_ + (link_.bodyPosition - stepFrom_) * blend;
  turnRadians = (stepFromAngle_ - link_.bodyAngle) * (1 - blend);
  return true;
}

// Needs an existing b2Body. Runs every step for switched-on bodies, so only differences reach
// Box2D, where a type change destroys the body's contacts.
void Body::ApplySettings() {
  b2Body* b = link_.body;
  const b2BodyType t = ToB2(type);
  if (b->GetType() != t) b->SetType(t);
  if (b->GetGravityScale() != gravityScale) b->SetGravityScale(gravityScale);
  if (b->IsFixedRotation() != fixedRotation) b->SetFixedRotation(fixedRotation);
  if (b->GetLinearDamping() != linearDamping) b->SetLinearDamping(linearDamping);
  if (b->GetAngularDamping() != angularDamping) b->SetAngularDamping(angularDamping);
}

void Body::OnEnable() {
  if (inert_) return;
  SceneObject& o = Object();
  if (o.GetComponent<Body>() != this) {
    Log::Error("Body: '{}' already has a body; this one does nothing", o.Name());
    inert_ = true;
    return;
  }
  PhysicsSystem& s = PhysicsSystem::Get();
  if (link_.body) {
    // Back on: where the object is now (it came to rest when switched off).
    const Vec3 p = o.Position();
    // Placed before enabling, because enabling enters the fixtures into the broad phase at the
    // current transform.
    link_.body->SetTransform(b2Vec2(p.x, p.y), o.Rotation().ZDegrees() * kRadPerDeg);
    ApplySettings();
    link_.body->SetEnabled(true);
    s.BodySwitched();
    PhysicsSystem::Relink(link_, o);
    stepNumber_ = -1;  // placed anew: drawn where it is until it steps
    return;
  }

  b2BodyDef def;
  def.type = ToB2(type);
  def.linearVelocity.Set(startVelocity_.x, startVelocity_.y);
  def.angularVelocity = startAngularVelocity_;
  def.gravityScale = gravityScale;
  def.fixedRotation = fixedRotation;
  def.linearDamping = linearDamping;
  def.angularDamping = angularDamping;
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  s.CreateLinkedBody(link_, o, def);
  s.AddBody(this);

  // Colliders enabled before this body (earlier on the object, or below it) move onto it.
  std::vector<Collider*>& below = s.ScratchColliders();
  below.clear();
  o.FindAllInChildren<Collider>(below);
  for (Collider* c : below) {
    // A collider with a nearer Body below this one stays there. The others are rebuilt, since a
    // Box2D fixture cannot change bodies.
    if (c->fixture_ && c->body_ != this && c->FindBody() == this) {
      c->Detach();
      c->Attach();
    }
  }
  below.clear();
}

void Body::OnDisable() {
  if (!link_.body) return;
  link_.body->SetEnabled(false);
  PhysicsSystem::Get().BodySwitched();
  link_.body->SetLinearVelocity(b2Vec2(0, 0));
  link_.body->SetAngularVelocity(0);
  pendingTorque_ = 0;
}

void Body::OnDestroy() {
  if (!link_.body) return;
  // Makes FindBody pass over this body, so the re-attaching below cannot pick it again.
  dying_ = true;
  PhysicsSystem& s = PhysicsSystem::Get();
  decltype(colliders_) orphans;
  orphans.swap(colliders_);
  for (Collider* c : orphans) {
    c->fixture_ = nullptr;  // freed with the body
    c->body_ = nullptr;
    s.RemoveCollider(c);
  }
  s.World().DestroyBody(link_.body);
  link_.body = nullptr;
  s.RemoveBody(this);
  // A Body removed on its own leaves its colliders in play, on whatever is above them now.
  for (Collider* c : orphans)
    if (c->IsActiveAndEnabled() && !c->Object().IsDestroyed()) c->Attach();
}
