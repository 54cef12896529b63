// Scene: owns its objects. The engine runs two scenes at once: the active one (replaced on
// every load) and the kept scene holding objects marked KeepAcrossLoads.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene_object.h"

class Scene {
 public:
  Scene(std::string name, int buildIndex);
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  const std::string& Name() const { return name_; }
  int BuildIndex() const { return buildIndex_; }

  // Creates an object, at the top level or under `parent`. An object created while its scene
  // or parent is under construction becomes live with it.
  SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);

  // Every object in creation order (destroyed ones until they are freed).
  const std::vector<std::unique_ptr<SceneObject>>& Objects() const { return objects_; }
  size_t ObjectCount() const { return objects_.size(); }

  // --- finds across the active and the kept scene; objects marked destroyed are skipped
  template <class T>
  static T* FindFirst(bool includeInactive = false);
  template <class T>
  static std::vector<T*> FindAll(bool includeInactive = false);
  // First active object with the tag, or null.
  static SceneObject* FindWithTag(std::string_view tag);
  // Every active object with the tag, appended to `out` (no allocation once `out` has room).
  static void FindAllWithTag(std::string_view tag, std::vector<SceneObject*>& out);
  // First object (active or not) with the name, or null.
  static SceneObject* FindByName(std::string_view name, bool includeInactive = true);

  template <class T>
  T* FindFirstHere(bool includeInactive) const {
    for (const auto& o : objects_) {
      if (o->destroyPending_ || (!includeInactive && !o->activeInHierarchy_)) continue;
      if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  void FindAllHere(std::vector<T*>& out, bool includeInactive) const {
    for (const auto& o : objects_) {
      if (o->destroyPending_ || (!includeInactive && !o->activeInHierarchy_)) continue;
      o->GetComponents<T>(out);
    }
  }

 private:
  friend class Engine;
  friend class SceneObject;
  friend class Template;

  std::unique_ptr<SceneObject> Release(SceneObject& o);
  void Adopt(std::unique_ptr<SceneObject> o);

  // --- step lists: for each stepping hook (OnPhysicsStep, OnFrame), the objects that may have
  // a component to step, in scene order, so that the loop does not walk idle objects. Every
  // active object with a component not yet known to leave that hook alone is in the list; the
  // list may also hold objects that went inactive since, which the loop drops as it meets them.
  enum StepList : int { kPhysicsStepList = 0, kFrameStepList = 1, kStepListCount = 2 };
  // The object went active, or got a component while active.
  void NoteActive(SceneObject& o);
  // Drops the object from every step list (it leaves the scene or is freed).
  void DropFromStepLists(SceneObject& o);
  void DropFromStepList(int list, SceneObject& o);
  // Whether some component of `o` may still override the list's hook.
  static bool MayStep(const SceneObject& o, int list);
  // Runs fn(Component*) for the started, enabled components of active objects that override the
  // list's hook, in the order a walk over every object by index would: objects in scene order,
  // components in object order, each object once. Objects created during the walk wait for the
  // next one; objects switched on during it are reached if they come later in the scene.
  template <class Fn>
  void RunStep(int list, Fn&& fn);

  std::string name_;
  int buildIndex_;
  bool constructing_ = false;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  uint64_t nextOrder_ = 1;  // scene order of the next object created or adopted
  std::vector<SceneObject*> stepLists_[kStepListCount];
  uint32_t stepListEdits_[kStepListCount] = {};  // bumped on every change of the list
};

template <class Fn>
void Scene::RunStep(int list, Fn&& fn) {
  std::vector<SceneObject*>& v = stepLists_[list];
  const uint8_t skipBit = static_cast<uint8_t>(1u << list);
  const uint64_t end = nextOrder_;  // objects created from here on wait for the next walk
  uint64_t next = 0;                // scene order of the next object to visit
  size_t i = 0;
  uint32_t edits = stepListEdits_[list];
  for (;;) {
    if (edits != stepListEdits_[list]) {
      // The hooks changed the list: find our place again.
      edits = stepListEdits_[list];
      i = static_cast<size_t>(
          std::lower_bound(v.begin(), v.end(), next,
                           [](const SceneObject* o, uint64_t at) { return o->order_ < at; }) -
          v.begin());
    }
    if (i >= v.size()) break;
    SceneObject* o = v[i];
    if (o->order_ >= end) break;
    next = o->order_ + 1;
    if (!o->activeInHierarchy_ || o->destroyPending_) {
      DropFromStepList(list, *o);
      continue;
    }
    // Only the components that may override the hook, in component order. Components added
    // by the hooks are not started yet, so a snapshot of the mask misses none that would step.
    const auto& comps = o->components_;
    bool gone = false;
    for (uint64_t m = o->stepMasks_[list]; m && !gone; m &= m - 1) {
      const size_t j = static_cast<size_t>(std::countr_zero(m));
      Component* c = comps[j].get();
      if (c->skipSteps_ & skipBit) {
        o->stepMasks_[list] &= ~(uint64_t{1} << j);
        continue;
      }
      if (!c->started_ || !c->enabledState_) continue;
      if (!o->activeInHierarchy_ || o->destroyPending_) {
        gone = true;
        break;
      }
      fn(c);
      if (c->skipSteps_ & skipBit) o->stepMasks_[list] &= ~(uint64_t{1} << j);
    }
    for (size_t j = SceneObject::kStepMaskBits; j < comps.size() && !gone; ++j) {
      Component* c = comps[j].get();
      if ((c->skipSteps_ & skipBit) || !c->started_ || !c->enabledState_) continue;
      if (!o->activeInHierarchy_ || o->destroyPending_) break;
      fn(c);
    }
    if (edits == stepListEdits_[list]) {
      if (MayStep(*o, list))
        ++i;
      else
        DropFromStepList(list, *o);  // every component left the hook alone: no more visits
    } else if (!MayStep(*o, list) && (o->stepLists_ & skipBit)) {
      DropFromStepList(list, *o);
    }
  }
}

namespace detail {
const Scene* ActiveSceneForFind();
const Scene* KeptSceneForFind();
}  // namespace detail

template <class T>
T* Scene::FindFirst(bool includeInactive) {
  for (const Scene* s : {detail::ActiveSceneForFind(), detail::KeptSceneForFind()})
    if (s)
      if (T* t = s->FindFirstHere<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> Scene::FindAll(bool includeInactive) {
  std::vector<T*> out;
  for (const Scene* s : {detail::ActiveSceneForFind(), detail::KeptSceneForFind()})
    if (s) s->FindAllHere<T>(out, includeInactive);
  return out;
}
