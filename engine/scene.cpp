/*
 * Owns the objects of a scene and keeps, for each stepping hook, a list of those still worth
 * visiting. Objects get a rising order_ when created or adopted, which keeps the step lists sorted
 * and open to binary search. An object's stepLists_ bits mirror its membership, and each edit
 * bumps stepListEdits_ so that RunStep can find its place again when hooks change the list under
 * it.
 */
#include "engine/scene.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/world.h"

namespace {
// Ids count from 1 in each world, so that a game's digests do not depend on other worlds.
PerWorld<uint32_t> gNextObjectId{1};
}

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {
  objects_.reserve(256);
  for (auto& list : stepLists_) list.reserve(256);
}

Scene::~Scene() = default;

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent) {
  auto owned =
      std::unique_ptr<SceneObject>(new SceneObject(this, std::move(name), gNextObjectId.Get()++));
  SceneObject& o = *owned;
  o.order_ = nextOrder_++;
  objects_.push_back(std::move(owned));
  if (parent) {
    // Under a parent, liveness follows the parent alone; constructing_ matters only for top-level
    // objects.
    o.parent_ = parent;
    parent->children_.push_back(&o);
    o.live_ = parent->live_;
  } else {
    o.live_ = !constructing_;
  }
  if (o.live_) o.PropagateActive();
  return o;
}

// Hands ownership to the caller, or returns null when the object is not in this scene.
std::unique_ptr<SceneObject> Scene::Release(SceneObject& o) {
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [&](const std::unique_ptr<SceneObject>& p) { return p.get() == &o; });
  if (it == objects_.end()) return nullptr;
  // Done before the object can be adopted elsewhere, since the lookup relies on its present scene_
  // and order_.
  DropFromStepLists(o);
  std::unique_ptr<SceneObject> out = std::move(*it);
  objects_.erase(it);
  return out;
}

void Scene::Adopt(std::unique_ptr<SceneObject> o) {
  SceneObject& adopted = *o;
  adopted.scene_ = this;
  // A fresh number matches its place at the end of objects_: an object of order 3 joining a scene
  // whose next is 40 becomes 40.
  adopted.order_ = nextOrder_++;
  objects_.push_back(std::move(o));
  if (adopted.activeInHierarchy_) NoteActive(adopted);
}

// --- step lists

bool Scene::MayStep(const SceneObject& o, int list) { return o.MayStepIn(list); }

void Scene::NoteActive(SceneObject& o) {
  if (o.scene_ != this) return;
  for (int list = 0; list < kStepListCount; ++list) {
    const uint8_t bit = static_cast<uint8_t>(1u << list);
    // The bit test makes repeated calls harmless, as an object already listed is not inserted
    // twice.
    if ((o.stepLists_ & bit) || !MayStep(o, list)) continue;
    std::vector<SceneObject*>& v = stepLists_[list];
    // Mostly a new object (at the end) or a pool copy switched back on (in the middle).
    auto at = v.end();
    // With orders 2, 5 and 9 listed, object 7 goes in before 9, while 12 is simply appended.
    if (!v.empty() && v.back()->order_ > o.order_)
      at = std::lower_bound(v.begin(), v.end(), o.order_,
                            [](const SceneObject* x, uint64_t order) { return x->order_ < order; });
    v.insert(at, &o);
    o.stepLists_ |= bit;
    ++stepListEdits_[list];
  }
}

void Scene::DropFromStepList(int list, SceneObject& o) {
  const uint8_t bit = static_cast<uint8_t>(1u << list);
  if (o.scene_ != this || !(o.stepLists_ & bit)) return;
  std::vector<SceneObject*>& v = stepLists_[list];
  // Orders are unique within a scene, so the search lands on this object if it is listed.
  auto at =
      std::lower_bound(v.begin(), v.end(), o.order_,
                       [](const SceneObject* x, uint64_t order) { return x->order_ < order; });
  if (at != v.end() && *at == &o) v.erase(at);
  o.stepLists_ &= static_cast<uint8_t>(~bit);
  ++stepListEdits_[list];
}

void Scene::DropFromStepLists(SceneObject& o) {
  for (int list = 0; list < kStepListCount; ++list) DropFromStepList(list, o);
}

SceneObject* Scene::FindWithTag(std::string_view tag) {
  // The active scene is searched first, so its match wins over one in the kept scene.
  for (const Scene* s : {detail::ActiveSceneForFind(), detail::KeptSceneForFind()}) {
    if (!s) continue;
    for (const auto& o : s->objects_)
      if (o->activeInHierarchy_ && !o->destroyPending_ && o->tag == tag) return o.get();
  }
  return nullptr;
}

// Appends without clearing `out`, so a caller reusing the vector must empty it first.
void Scene::FindAllWithTag(std::string_view tag, std::vector<SceneObject*>& out) {
  for (const Scene* s : {detail::ActiveSceneForFind(), detail::KeptSceneForFind()}) {
    if (!s) continue;
    for (const auto& o : s->objects_)
      if (o->activeInHierarchy_ && !o->destroyPending_ && o->tag == tag) out.push_back(o.get());
  }
}

SceneObject* Scene::FindByName(std::string_view name, bool includeInactive) {
  for (const Scene* s : {detail::ActiveSceneForFind(), detail::KeptSceneForFind()}) {
    if (!s) continue;
    for (const auto& o : s->objects_)
      if (!o->destroyPending_ && (includeInactive || o->activeInHierarchy_) && o->Name() == name)
        return o.get();
  }
  return nullptr;
}
