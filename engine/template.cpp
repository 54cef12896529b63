/*
 * Keeps the world's templates and builds objects from them. Add stores a template in a deque and
 * points its name at it; Find and Get read that map. A recipe runs by two routes: Prototype runs
 * it on first request in a scene apart, and the free Build runs it for a copy in the parent's or
 * the active scene. After DropPrototypes, the next request builds a prototype anew.
 */
#include "engine/template.h"

#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/world.h"

namespace {

struct Registry {
  std::deque<Template> storage;  // stable addresses; replaced templates stay valid
  // Prototypes live in a scene that never runs, so their hooks never fire. Freed before the
  // templates they were built from.
  std::unique_ptr<Scene> prototypes = std::make_unique<Scene>("prototypes", -1);
  std::map<std::string, const Template*, std::less<>> byName;
};
Registry& Reg() { return World::Current().Get<Registry>(); }
Scene& PrototypeScene() { return *Reg().prototypes; }

}  // namespace

Template::Template(std::string name, Recipe recipe)
    : name_(std::move(name)), id_(IdOf(name_)), recipe_(std::move(recipe)) {}

Template::Template(std::string name, std::string_view identityKey, Recipe recipe)
    : name_(std::move(name)), id_(IdOf(identityKey)), recipe_(std::move(recipe)) {}

Template::~Template() = default;

int32_t Template::IdOf(std::string_view name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  if (h == 0) h = 1;
  return static_cast<int32_t>(h);
}

SceneObject& Template::Prototype() const {
  if (!prototype_) {
    Scene& scene = PrototypeScene();
    scene.constructing_ = true;
    // Rebuilding after DropPrototypes counts from zero instead of adding to the old tally.
    prototypeBlocks_ = {};
    SmallPool::Counting counting(prototypeBlocks_);
    // Set before the recipe runs, so a recipe that asks for its own prototype gets the half-built
    // object, not endless recursion.
    prototype_ = &scene.CreateObject(name_);
    prototype_->sourceTemplate_ = this;
    recipe_(*prototype_);
  }
  return *prototype_;
}

const SmallPool::Tally& Template::PoolBlocks() const {
  Prototype();
  return prototypeBlocks_;
}

const Template* Templates::Add(std::string name, Template::Recipe recipe) {
  // Copied first: name is moved into the call, and the identity key is only a view that needs its
  // own live text.
  const std::string key = name;
  return Add(std::move(name), key, std::move(recipe));
}

const Template* Templates::Add(std::string name, std::string_view identityKey,
                               Template::Recipe recipe) {
  Registry& r = Reg();
  r.storage.emplace_back(name, identityKey, std::move(recipe));
  const Template* t = &r.storage.back();
  // A clash is only logged and the template still registered; the same name is skipped, since a
  // replacement normally keeps its identity.
  for (const auto& [otherName, other] : r.byName)
    if (other->Id() == t->Id() && otherName != name)
      Log::Error("Template '" + name + "' has the same identity as '" + otherName + "'");
  r.byName[std::move(name)] = t;
  return t;
}

const Template* Templates::Find(std::string_view name) {
  Registry& r = Reg();
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

const Template* Templates::Get(std::string_view name) {
  const Template* t = Find(name);
  if (!t) Log::Error("Template '" + std::string(name) + "' is not registered");
  return t;
}

// Only the names go; storage keeps the templates, so pointers handed out earlier stay valid.
void Templates::Clear() { Reg().byName.clear(); }

void Templates::DropPrototypes() {
  Registry& r = Reg();
  for (Template& t : r.storage) t.prototype_ = nullptr;
  // Swapped out first: a destructor that asks for a prototype builds it in the new scene.
  std::unique_ptr<Scene> old =
      std::exchange(r.prototypes, std::make_unique<Scene>("prototypes", -1));
  old.reset();
}

namespace {
SceneObject* Build(const Template& t, Vec3 position, Quat rotation, SceneObject* parent,
                   bool active) {
  Scene& scene = parent ? *parent->GetScene() : Engine::ActiveScene();
  SceneObject* root = Engine::CreateUnbuilt(scene, t.Name(), parent);
  Engine::SetSourceTemplate(*root, t);
  t.Build(*root);
  // After the recipe, so these values win over a position or rotation the recipe gave the root.
  root->SetPosition(position);
  root->SetRotation(rotation);
  // Before FinishBuild, so that a parked copy is already inactive when the build is finished.
  if (!active) root->SetActive(false);
  Engine::FinishBuild(*root);
  return root;
}
}  // namespace

SceneObject* Instantiate(const Template& t, Vec3 position, Quat rotation, SceneObject* parent) {
  return Build(t, position, rotation, parent, true);
}

SceneObject* InstantiateInactive(const Template& t, Vec3 position, Quat rotation) {
  return Build(t, position, rotation, nullptr, false);
}
