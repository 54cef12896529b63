/*
 * Grows or shrinks a list of rock references to the requested count, and each frame sends the
 * inactive ones back to just above the top. Destroying the component destroys its rocks as well.
 */
#include "game/autoplay/rock_load.h"

#include "game/hazards/asteroid.h"

void RockLoad::SetCount(int count) {
  if (templates.empty()) return;
  while (static_cast<int>(rocks_.size()) > count) {
    if (SceneObject* o = rocks_.back().Get()) Destroy(*o);
    rocks_.pop_back();
  }
  rocks_.reserve(static_cast<size_t>(count));
  while (static_cast<int>(rocks_.size()) < count) {
    // The size before the append picks the template: with three templates, the fifth rock (size 4)
    // uses index 1.
    const Template& t = *templates[rocks_.size() % templates.size()];
    SceneObject* rock = Instantiate(t, {0, top, 0}, Quat::Identity());
    Place(*rock, random_.Range(bottom, top));
    rocks_.emplace_back(rock);
  }
}

int RockLoad::Live() const {
  int n = 0;
  for (const Ref<SceneObject>& r : rocks_)
    if (const SceneObject* o = r.Get(); o && o->IsActive()) ++n;
  return n;
}

void RockLoad::Place(SceneObject& rock, float y) {
  rock.SetPosition({random_.Range(left, right), y, 0});
  if (auto* a = rock.GetComponent<Asteroid>()) a->speed = speed;
  // Activated last, so a reused rock reappears with its new position and speed already set.
  rock.SetActive(true);
}

void RockLoad::OnFrame() {
  for (const Ref<SceneObject>& r : rocks_)
    if (SceneObject* o = r.Get(); o && !o->IsActive()) Place(*o, top + random_.Range(0, 0.5f));
}

void RockLoad::OnDestroy() {
  for (const Ref<SceneObject>& r : rocks_)
    if (SceneObject* o = r.Get()) Destroy(*o);
  rocks_.clear();
}
