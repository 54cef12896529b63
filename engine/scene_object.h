// SceneObject: a named node of a scene with a transform, children and components.
// Objects are owned by their scene; game code holds plain pointers (or Ref<T> when the target
// may be destroyed first) and never deletes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/small_pool.h"

class Scene;
class Template;

// From the small-block pool, like its components and their list (see Component).
class SceneObject : public PoolNew {
 public:
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  // Unique for the process; never reused.
  uint32_t Id() const { return id_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  std::string tag = "Untagged";
  int layer = 0;
  bool hiddenInListing = false;  // display only: left out of object listings

  bool CompareTag(std::string_view t) const { return tag == t; }

  // --- activity
  void SetActive(bool active);
  bool IsActiveSelf() const { return activeSelf_; }
  // Itself and every parent active (and the object is live in a running scene).
  bool IsActive() const { return activeInHierarchy_; }

  // --- hierarchy
  SceneObject* Parent() const { return parent_; }
  // Re-parents; keeps the world position when `keepWorld`, else keeps the local values.
  void SetParent(SceneObject* parent, bool keepWorld = true);
  using ChildList = std::vector<SceneObject*, PoolAllocator<SceneObject*>>;
  const ChildList& Children() const { return children_; }
  // Creates a child object (in the same scene).
  SceneObject& CreateChild(std::string name);
  // First descendant (depth first) with this name, or null.
  SceneObject* FindChild(std::string_view name) const;

  // --- transform (local values are plain fields; world values are derived)
  Vec3 localPosition;
  Quat localRotation;
  Vec3 localScale{1, 1, 1};

  Vec3 Position() const;
  void SetPosition(Vec3 world);
  Quat Rotation() const;
  void SetRotation(Quat world);
  Vec3 LossyScale() const;
  // Maps a point from this object's local space to the world.
  Vec3 LocalToWorld(Vec3 local) const;

  // --- components
  template <class T, class... A>
  T* AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<A>(args)...);
    T* c = owned.get();
    // Where the class itself leaves OnLeftView alone, &T::OnLeftView is Component's own.
    if constexpr (requires { &T::OnLeftView; })
      owned->hearsLeftView_ = !std::is_same_v<decltype(&T::OnLeftView), void (Component::*)()>;
    // Likewise for the step hooks: such a component never enters a step walk.
    if constexpr (requires { &T::OnPhysicsStep; })
      if (std::is_same_v<decltype(&T::OnPhysicsStep), void (Component::*)()>)
        owned->skipSteps_ |= Component::kSkipsPhysicsStep;
    if constexpr (requires { &T::OnFrame; })
      if (std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>)
        owned->skipSteps_ |= Component::kSkipsFrame;
    AttachComponent(std::move(owned));
    return c;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      // A final class has no subclass: its exact type is the whole test (dynamic_cast walks
      // the class tree of every component it is asked about).
      if constexpr (std::is_final_v<T>) {
        const Component& component = *c;  // typeid of a plain reference: nothing to evaluate
        if (typeid(component) == typeid(T)) return static_cast<T*>(c.get());
      } else if (auto* t = dynamic_cast<T*>(c.get())) {
        return t;
      }
    }
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  // Itself first, then its descendants depth first.
  template <class T>
  T* FindInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_ && live_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (SceneObject* child : children_)
      if (T* t = child->FindInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void FindAllInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_ && live_) return;
    GetComponents<T>(out);
    for (SceneObject* child : children_) child->FindAllInChildren<T>(out, includeInactive);
  }
  using ComponentList =
      std::vector<std::unique_ptr<Component>, PoolAllocator<std::unique_ptr<Component>>>;
  const ComponentList& Components() const { return components_; }
  // Whether a component of it overrides OnLeftView: only such objects' sprites need tracking.
  bool HearsLeftView() const { return leftViewListeners_ > 0; }
  // Removes one component at the end of the frame (OnDisable, OnDestroy first).
  void RemoveComponent(Component* c);

  Scene* GetScene() const { return scene_; }
  // The template this object was instantiated from, or null.
  const Template* SourceTemplate() const { return sourceTemplate_; }
  // Marked for destruction at the end of the frame.
  bool IsDestroyed() const { return destroyPending_; }
  // Live objects run the lifecycle; objects under construction (scene build, template recipe,
  // template prototypes) are not live yet.
  bool IsLive() const { return live_; }
  // A component of this object or of a parent is switched on and waits for its OnStart (the
  // start-up that sets the object up): drawing leaves such an object out.
  bool AwaitsStart() const;

  // Shared with Ref<T>: reads false once the object is freed.
  std::shared_ptr<const bool> AliveToken() const { return alive_; }

 private:
  friend class Scene;
  friend class Engine;
  friend class Component;
  friend class Template;

  SceneObject(Scene* scene, std::string name, uint32_t id);
  void AttachComponent(std::unique_ptr<Component> c);
  // Recomputes activity down the tree and runs OnCreate/OnEnable/OnDisable as needed.
  void PropagateActive();
  void MakeLive();
  void SetLiveRecursive();
  void RefreshTree();
  void MarkDestroyed();

  Scene* scene_;
  std::string name_;
  uint32_t id_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool live_ = false;
  bool destroyPending_ = false;
  bool tornDown_ = false;  // its destruction hooks have run; it may be freed
  uint8_t stepLists_ = 0;  // bit i: in its scene's step list i
  uint64_t order_ = 0;     // its place in its scene's order (see Scene's step lists)
  SceneObject* parent_ = nullptr;
  ChildList children_;
  ComponentList components_;
  int leftViewListeners_ = 0;  // components with hearsLeftView_, not removed
  // Bit j of [list]: components_[j] may override the hook of Scene's step list `list` (its
  // skip bit is not set). The walks visit those alone; components from index 64 on are always
  // visited.
  static constexpr size_t kStepMaskBits = 64;
  uint64_t stepMasks_[2] = {};
  void NoteStepMasks();
  bool MayStepIn(int list) const;
  const Template* sourceTemplate_ = nullptr;
  std::shared_ptr<bool> alive_ = std::allocate_shared<bool>(PoolAllocator<bool>(), true);
};

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}

template <class T>
T* Component::FindInChildren(bool includeInactive) const {
  return object_->FindInChildren<T>(includeInactive);
}
