// Scene: owns its objects. The engine runs two scenes at once: the active one (replaced on
// every load) and the kept scene holding objects marked KeepAcrossLoads.
#pragma once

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

  std::string name_;
  int buildIndex_;
  bool constructing_ = false;
  std::vector<std::unique_ptr<SceneObject>> objects_;
};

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
