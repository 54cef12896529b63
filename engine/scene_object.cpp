/*
 * Keeps a scene node's activity, hierarchy, transform and component list in step with one another.
 * Activity is a cached flag worked out from the node's own switch, its destroy mark, its liveness
 * and its parent's flag, so a change runs from parent to child and has the components refresh
 * themselves. World transforms are not cached: they are recomputed through the chain of parents on
 * each call. The step masks mirror positions in the component list and have to change with it.
 */
#include "engine/scene_object.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/scene.h"

SceneObject::SceneObject(Scene* scene, std::string name, uint32_t id)
    : scene_(scene), name_(std::move(name)), id_(id) {}

// Holders of the token can outlive the object; the deferred step in RemoveComponent tests its copy
// before touching `this`.
SceneObject::~SceneObject() { *alive_ = false; }

bool SceneObject::AwaitsStart() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    for (const auto& c : o->components_)
      if (c->StartDue()) return true;
  return false;
}

void SceneObject::SetActive(bool active) {
  activeSelf_ = active;
  PropagateActive();
}

void SceneObject::PropagateActive() {
  const bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
  // An object marked for destruction computes false here, so SetActive(true) cannot switch it back
  // on.
  const bool now = live_ && !destroyPending_ && activeSelf_ && parentActive;
  // An unchanged result ends the walk, since the children depend on this object only through
  // activeInHierarchy_.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (now) scene_->NoteActive(*this);
  // Components and children may be added or re-parented by the hooks: walk by index.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!now) Engine::StopRoutinesOf(c);
    c->Refresh();
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateActive();
}

void SceneObject::MakeLive() {
  // Two passes, so that every creation step already sees the whole tree active (a controller
  // looks up objects built after it).
  SetLiveRecursive();
  RefreshTree();
}

void SceneObject::SetLiveRecursive() {
  live_ = true;
  const bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
  // Settled before the recursion below, because the children read this flag as their parentActive.
  activeInHierarchy_ = !destroyPending_ && activeSelf_ && parentActive;
  if (activeInHierarchy_) scene_->NoteActive(*this);
  for (SceneObject* child : children_) child->SetLiveRecursive();
}

void SceneObject::RefreshTree() {
  // Hooks may add components and children, or switch objects: walk by index and let each
  // component compare itself with the current state.
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->Refresh();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshTree();
}

void SceneObject::MarkDestroyed() {
  if (destroyPending_) return;
  destroyPending_ = true;
  for (SceneObject* child : children_) child->MarkDestroyed();
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
  if (parent == parent_ || parent == this) return;
  // World values are read before the links change, because they are computed through parent_.
  const Vec3 worldPos = Position();
  const Quat worldRot = Rotation();
  const Vec3 worldScale = LossyScale();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (keepWorld) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const Vec3 ps = parent_ ? parent_->LossyScale() : Vec3{1, 1, 1};
    // Divides out the new parent's scale per axis: world 6 under a parent of 2 gives local 3. A
    // zero axis cannot be divided out and takes the world value.
    localScale = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                  ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                  ps.z != 0 ? worldScale.z / ps.z : worldScale.z};
  }
  // A subtree still under construction goes live when it joins a live parent; in the other cases
  // only activity can have changed.
  if (parent_ && parent_->live_ && !live_) {
    MakeLive();
  } else {
    PropagateActive();
  }
}

SceneObject& SceneObject::CreateChild(std::string name) {
  return scene_->CreateObject(std::move(name), this);
}

SceneObject* SceneObject::FindChild(std::string_view name) const {
  // A match below the first child wins over the second child itself. This object's own name is not
  // tested.
  for (SceneObject* child : children_) {
    if (child->name_ == name) return child;
    if (SceneObject* found = child->FindChild(name)) return found;
  }
  return nullptr;
}

Vec3 SceneObject::LocalToWorld(Vec3 local) const {
  Vec3 p = localPosition + localRotation.Rotate(local * localScale);
  return parent_ ? parent_->LocalToWorld(p) : p;
}

Vec3 SceneObject::Position() const {
  return parent_ ? parent_->LocalToWorld(localPosition) : localPosition;
}

void SceneObject::SetPosition(Vec3 world) {
  if (!parent_) {
    localPosition = world;
    return;
  }
  // Undoes the parent's translation, rotation and scale, the reverse of the order LocalToWorld
  // applies them in. With an unrotated top-level parent at x 10 and scale 2, world x 16 becomes
  // local (16 - 10) / 2 = 3.
  const Vec3 rel = parent_->Rotation().Conjugate().Rotate(world - parent_->Position());
  const Vec3 s = parent_->LossyScale();
  localPosition = {s.x != 0 ? rel.x / s.x : rel.x, s.y != 0 ? rel.y / s.y : rel.y,
                   s.z != 0 ? rel.z / s.z : rel.z};
}

Quat SceneObject::Rotation() const {
  return parent_ ? parent_->Rotation() * localRotation : localRotation;
}

void SceneObject::SetRotation(Quat world) {
  localRotation = parent_ ? parent_->Rotation().Conjugate() * world : world;
}

Vec3 SceneObject::LossyScale() const {
  return parent_ ? parent_->LossyScale() * localScale : localScale;
}

void SceneObject::AttachComponent(std::unique_ptr<Component> c) {
  c->object_ = this;
  if (c->hearsLeftView_) ++leftViewListeners_;
  Component* raw = c.get();
  // Taken before the push, this is the new component's position and its mask bit. Earlier
  // components keep theirs, so no rebuild is needed.
  const size_t index = components_.size();
  components_.push_back(std::move(c));
  if (index < kStepMaskBits)
    for (int list = 0; list < Scene::kStepListCount; ++list)
      if (!(raw->skipSteps_ & (1u << list))) stepMasks_[list] |= uint64_t{1} << index;
  if (activeInHierarchy_) scene_->NoteActive(*this);
  if (live_) raw->Refresh();
}

void SceneObject::RemoveComponent(Component* c) {
  // The destroyed_ test lets a repeated request do nothing: the listener count drops once and one
  // teardown is queued.
  if (!c || c->object_ != this || c->destroyed_) return;
  c->destroyed_ = true;
  if (c->hearsLeftView_) --leftViewListeners_;
  Engine::AtEndOfFrame([this, c, alive = alive_] {
    // The whole object may be freed before the frame ends, and c with it; the captured token shows
    // that without reading `this`.
    if (!*alive) return;
    if (c->enabledState_) {
      c->enabledState_ = false;
      c->OnDisable();
    }
    if (c->created_) c->OnDestroy();
    Engine::ForgetComponent(c);
    std::erase_if(components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    // Erasing shifts later components down: with component 1 of 0..2 gone, the former bit 2 has to
    // become bit 1.
    NoteStepMasks();
  });
}

void SceneObject::NoteStepMasks() {
  for (int list = 0; list < Scene::kStepListCount; ++list) {
    uint64_t mask = 0;
    for (size_t j = 0; j < components_.size() && j < kStepMaskBits; ++j)
      if (!(components_[j]->skipSteps_ & (1u << list))) mask |= uint64_t{1} << j;
    stepMasks_[list] = mask;
  }
}

bool SceneObject::MayStepIn(int list) const {
  // A non-zero mask settles it. The loop covers components from index 64 on, which have no bit.
  if (stepMasks_[list]) return true;
  const uint8_t skipBit = static_cast<uint8_t>(1u << list);
  for (size_t j = kStepMaskBits; j < components_.size(); ++j)
    if (!(components_[j]->skipSteps_ & skipBit)) return true;
  return false;
}
