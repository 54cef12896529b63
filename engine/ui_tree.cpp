#include "engine/ui_tree.h"

#include <algorithm>

#include "engine/world.h"
namespace {

struct CanvasList {
  CanvasList() { canvases.reserve(32); }
  std::vector<Canvas*> canvases;
};
std::vector<Canvas*>& Registry() { return World::Current().Get<CanvasList>().canvases; }

}  // namespace

const std::vector<Canvas*>& UiTree::Canvases() {
  auto& v = Registry();
  // sortOrder is a plain field that may change at any time: order on every read. The key is
  // total (ids are unique), so an unstable sort is deterministic.
  std::sort(v.begin(), v.end(), [](const Canvas* a, const Canvas* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->Object().Id() < b->Object().Id();
  });
  return v;
}

void UiTree::Add(Canvas* canvas) {
  auto& v = Registry();
  if (std::find(v.begin(), v.end(), canvas) == v.end()) v.push_back(canvas);
}

void UiTree::Remove(Canvas* canvas) { std::erase(Registry(), canvas); }

bool UiTree::IsOtherCanvasRoot(const SceneObject& o, const SceneObject* root) {
  if (&o == root) return false;
  // The registry holds exactly the enabled canvases, so an object none of them is on has no
  // enabled canvas: most objects are settled without looking through their components.
  const auto& v = Registry();
  if (std::none_of(v.begin(), v.end(), [&o](const Canvas* c) { return &c->Object() == &o; }))
    return false;
  const Canvas* c = o.GetComponent<Canvas>();
  return c && c->IsActiveAndEnabled();
}
