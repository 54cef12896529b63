// Template: a named recipe that builds an object tree (the game's template objects).
// Its identity number is a hash of its unique name, or of a stable key given at registration
// (a character's id, so that renaming it keeps its number); it is the same on every launch and
// never 0. Stored unlock keys and the stored character pick depend on it. A template also
// holds an inactive prototype, built once, for reading its fields (a roster reads a price).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/math.h"
#include "engine/small_pool.h"

class SceneObject;
class Scene;

class Template {
 public:
  using Recipe = std::function<void(SceneObject& root)>;

  Template(std::string name, Recipe recipe);
  Template(std::string name, std::string_view identityKey, Recipe recipe);
  ~Template();

  const std::string& Name() const { return name_; }
  int32_t Id() const { return id_; }

  // The built, never-live copy; its components keep their recipe values and run no hooks.
  SceneObject& Prototype() const;
  template <class T>
  T* Get() const;  // component T of the prototype's root, or null

  // The pool blocks building the prototype asked for (building it if need be): about what a
  // copy takes.
  const SmallPool::Tally& PoolBlocks() const;

  // Builds the tree under `root` (used by Instantiate).
  void Build(SceneObject& root) const { recipe_(root); }

  // Stable identity of a template name: 32-bit FNV-1a, with 0 mapped to 1.
  static int32_t IdOf(std::string_view name);

 private:
  friend class Templates;
  std::string name_;
  int32_t id_;
  Recipe recipe_;
  mutable SceneObject* prototype_ = nullptr;
  mutable SmallPool::Tally prototypeBlocks_;
};

// The current world's registry of templates by name.
class Templates {
 public:
  // Registers (or replaces) a template. The pointer stays valid as long as the world.
  static const Template* Add(std::string name, Template::Recipe recipe);
  // The same, with the identity number taken from `identityKey` instead of the name.
  static const Template* Add(std::string name, std::string_view identityKey,
                             Template::Recipe recipe);
  static const Template* Find(std::string_view name);
  // Like Find, but logs an error naming the template when it is missing.
  static const Template* Get(std::string_view name);
  static void Clear();  // tests
  // Frees the prototypes, built again when next asked for: a world's teardown does it first,
  // while every state their components' destructors reach is still there.
  static void DropPrototypes();
};

// Builds a fresh copy of `t` in the active scene at a world position and rotation; the copy
// runs its creation steps at once (and starts before its first step of the next frame).
SceneObject* Instantiate(const Template& t, Vec3 position, Quat rotation,
                         SceneObject* parent = nullptr);
// Builds a copy parked inactive (OnCreate runs on its first activation).
SceneObject* InstantiateInactive(const Template& t, Vec3 position, Quat rotation);

#include "engine/scene_object.h"

template <class T>
T* Template::Get() const {
  return Prototype().GetComponent<T>();
}
