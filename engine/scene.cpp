#include "engine/scene.h"

#include <algorithm>

#include "engine/engine.h"

namespace {
uint32_t g_nextObjectId = 1;
}

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {
  objects_.reserve(256);
}

Scene::~Scene() = default;

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent) {
  auto owned =
      std::unique_ptr<SceneObject>(new SceneObject(this, std::move(name), g_nextObjectId++));
  SceneObject& o = *owned;
  objects_.push_back(std::move(owned));
  if (parent) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
    o.live_ = parent->live_;
  } else {
    o.live_ = !constructing_;
  }
  if (o.live_) o.PropagateActive();
  return o;
}

std::unique_ptr<SceneObject> Scene::Release(SceneObject& o) {
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [&](const std::unique_ptr<SceneObject>& p) { return p.get() == &o; });
  if (it == objects_.end()) return nullptr;
  std::unique_ptr<SceneObject> out = std::move(*it);
  objects_.erase(it);
  return out;
}

void Scene::Adopt(std::unique_ptr<SceneObject> o) {
  o->scene_ = this;
  objects_.push_back(std::move(o));
}

SceneObject* Scene::FindWithTag(std::string_view tag) {
  for (const Scene* s : {detail::ActiveSceneForFind(), detail::KeptSceneForFind()}) {
    if (!s) continue;
    for (const auto& o : s->objects_)
      if (o->activeInHierarchy_ && !o->destroyPending_ && o->tag == tag) return o.get();
  }
  return nullptr;
}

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
