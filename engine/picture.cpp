/*
 * Keeps pictures by name in a registry that belongs to the current World. Add overwrites or
 * appends, lookups scan the owned list from the front, and the opening list is stored separately
 * and replaced whole.
 */
#include "engine/picture.h"

#include <memory>

#include "engine/log.h"
#include "engine/world.h"

namespace {

// Each picture has its own allocation, so growing the vectors leaves handed-out pointers valid.
// `all` mirrors `owned` in the same order.
struct PictureRegistry {
  std::vector<std::unique_ptr<Picture>> owned;
  std::vector<const Picture*> all;
  std::vector<Pictures::Opening> opening;
};

PictureRegistry& R() { return World::Current().Get<PictureRegistry>(); }

Picture* FindMutable(std::string_view name) {
  for (const auto& p : R().owned)
    if (p->name == name) return p.get();
  return nullptr;
}

}  // namespace

const Picture* Pictures::Add(Picture p) {
  if (Picture* existing = FindMutable(p.name)) {
    *existing = std::move(p);
    return existing;
  }
  PictureRegistry& r = R();
  r.owned.push_back(std::make_unique<Picture>(std::move(p)));
  r.all.push_back(r.owned.back().get());
  return r.all.back();
}

const Picture* Pictures::Find(std::string_view name) { return FindMutable(name); }

// Returns null after logging, so callers must still check.
const Picture* Pictures::Get(std::string_view name) {
  const Picture* p = Find(name);
  if (!p) Log::Error("Picture '" + std::string(name) + "' is not registered");
  return p;
}

const std::vector<const Picture*>& Pictures::All() { return R().all; }

void Pictures::SetOpening(std::vector<Opening> pictures) { R().opening = std::move(pictures); }

const std::vector<Pictures::Opening>& Pictures::OpeningPictures() { return R().opening; }
