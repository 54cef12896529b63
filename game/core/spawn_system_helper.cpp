/*
 * Keeps ready-made copies of templates, so that taking one in play only switches it on. The static
 * calls go to the world's current pool, which files everything under the template's Id in three
 * maps: copies, cursors and alive tokens. Copies and tokens match index for index and must grow
 * and shrink together. There is no call to hand a copy back: the cursor goes round the list and
 * gives out the next copy even if it is still in use.
 */
#include "game/core/spawn_system_helper.h"

#include <string>

namespace {

// GetNextObject does not move a copy, so one taken for the first time is here until its caller
// places it.
constexpr Vec3 kParkPosition{0, 100, 0};

std::string Describe(const Template& t) {
  return t.Name() + " (ID:" + std::to_string(t.Id()) + ")";
}

}  // namespace

SceneObject* SpawnSystemHelper::GetNextObject(const Template* sourceObj, bool activateObject) {
  if (!sourceObj) {
    Log::Error("[SpawnSystemHelper.GetNextObject] No template given");
    return nullptr;
  }
  SpawnSystemHelper* pool = instance;
  if (!pool) {
    Log::Error("[SpawnSystemHelper.GetNextObject] No pool in the scene for: " +
               Describe(*sourceObj));
    return nullptr;
  }
  const int32_t key = sourceObj->Id();
  auto cursor = pool->poolCursors.find(key);
  auto list = pool->instantiatedObjects.find(key);
  if (cursor == pool->poolCursors.end() || list == pool->instantiatedObjects.end()) {
    Log::Error("[SpawnSystemHelper.GetNextObject] Object hasn't been preloaded: " +
               Describe(*sourceObj));
    return nullptr;
  }
  std::vector<SceneObject*>& copies = list->second;
  if (copies.empty()) {
    Log::Error("[SpawnSystemHelper.GetNextObject] No copies were preloaded for: " +
               Describe(*sourceObj));
    return nullptr;
  }
  const int32_t i = cursor->second;
  // Moves on before the alive check, so a destroyed copy costs one failed call and the next call
  // tries the next slot. With three copies the cursor runs 0, 1, 2, 0.
  cursor->second = i + 1 >= static_cast<int32_t>(copies.size()) ? 0 : i + 1;

  // A user may have destroyed a copy; the pool keeps its slot but must not hand it out.
  const auto alive = pool->aliveTokens_.find(key);
  // The token is tested before the copy itself: once the object is freed its pointer must not be
  // followed, and the short circuit stops in time.
  if (alive == pool->aliveTokens_.end() || i >= static_cast<int32_t>(alive->second.size()) ||
      !*alive->second[i] || copies[i]->IsDestroyed()) {
    Log::Error("[SpawnSystemHelper.GetNextObject] Pooled copy " + std::to_string(i) +
               " was destroyed: " + Describe(*sourceObj));
    return nullptr;
  }
  SceneObject* copy = copies[i];
  // Without activation the copy comes as its last user left it, which may be switched on.
  if (activateObject) copy->SetActive(true);
  return copy;
}

void SpawnSystemHelper::PreloadObject(const Template* sourceObj, int32_t poolSize) {
  if (!instance) {
    Log::Error("[SpawnSystemHelper.PreloadObject] No pool in the scene");
    return;
  }
  instance->addObjectToPool(sourceObj, poolSize);
}

void SpawnSystemHelper::UnloadObjects(const Template* sourceObj) {
  if (!instance) {
    Log::Error("[SpawnSystemHelper.UnloadObjects] No pool in the scene");
    return;
  }
  instance->removeObjectsFromPool(sourceObj);
}

bool SpawnSystemHelper::AllObjectsLoaded() { return instance && instance->allObjectsLoaded; }

void SpawnSystemHelper::OnCreate() {
  // The newest pool takes over after the warning; when the older one is destroyed, OnDestroy sees
  // that the slot is no longer its own and leaves it.
  if (instance && instance != this)
    Log::Warning("[SpawnSystemHelper] There should be only one SpawnSystemHelper per scene");
  instance = this;
}

void SpawnSystemHelper::OnStart() {
  allObjectsLoaded = false;
  for (size_t i = 0; i < objectsToPreload.size(); ++i) {
    const Template* t = objectsToPreload[i];
    // The two lists pair by index. A template without a count is reported and skipped, and the
    // rest still load.
    if (i >= objectsToPreloadTimes.size()) {
      Log::Error("[SpawnSystemHelper.Start] No preload count for: " +
                 (t ? Describe(*t) : std::string("(none)")) + "; it is not preloaded");
      continue;
    }
    PreloadObject(t, objectsToPreloadTimes[i]);
  }
  // Means that the list has been gone through, not that every entry succeeded: skipped ones do not
  // hold it back.
  allObjectsLoaded = true;
}

void SpawnSystemHelper::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void SpawnSystemHelper::addObjectToPool(const Template* sourceObject, int32_t number) {
  if (!sourceObject) {
    Log::Error("[SpawnSystemHelper.addObjectToPool] No template given");
    return;
  }
  const int32_t key = sourceObject->Id();
  // Preloading a template again adds to its copies and keeps the cursor: 5 and then 3 make 8.
  std::vector<SceneObject*>& copies = instantiatedObjects[key];  // an existing entry is kept
  poolCursors.try_emplace(key, 0);
  auto& alive = aliveTokens_[key];
  const Quat rotation = sourceObject->Prototype().localRotation;
  // A count of zero or less makes no copies but leaves the entry, which GetNextObject reports as
  // having none.
  for (int32_t n = 0; n < number; ++n) {
    // Made active and switched off at once: its creation steps run now, and its body, shapes
    // and buffers exist before play, so handing it out later creates nothing.
    SceneObject* copy = Instantiate(*sourceObject, kParkPosition, rotation);
    copy->SetActive(false);
    copies.push_back(copy);
    alive.push_back(copy->AliveToken());
    if (hideObjectsInHierarchy) copy->hiddenInListing = true;
  }
}

void SpawnSystemHelper::removeObjectsFromPool(const Template* sourceObject) {
  if (!sourceObject) {
    Log::Warning("[SpawnSystemHelper.removeObjectsFromPool] No template given");
    return;
  }
  const int32_t key = sourceObject->Id();
  auto list = instantiatedObjects.find(key);
  if (list == instantiatedObjects.end()) {
    Log::Warning(
        "[SpawnSystemHelper.removeObjectsFromPool] There aren't any preloaded object for: " +
        Describe(*sourceObject));
    return;
  }
  std::vector<SceneObject*>& copies = list->second;
  auto& alive = aliveTokens_[key];
  while (!copies.empty()) {
    SceneObject* copy = copies.back();
    // Read before either vector shrinks, while the last token still belongs to the last copy. A
    // copy its user already destroyed is only dropped from the list.
    const bool live = alive.size() == copies.size() && *alive.back();
    copies.pop_back();
    if (!alive.empty()) alive.pop_back();
    if (live) Destroy(*copy);
  }
  // All three entries go together, so a later GetNextObject reports the template as not preloaded.
  // The references taken above end here.
  instantiatedObjects.erase(key);
  poolCursors.erase(key);
  aliveTokens_.erase(key);
}
