/*
 * Looks an id up in the current world's set and adds it when absent, so equal ids share one
 * address within a world.
 */
#include "game/services/interned_ids.h"

#include <functional>
#include <set>

#include "engine/world.h"

namespace GameServices {

namespace {
struct InternedIds {
  std::set<std::string, std::less<>> ids;  // a set's strings never move
};
}  // namespace

const std::string& InternedId(const std::string& id) {
  auto& ids = World::Current().Get<InternedIds>().ids;
  const auto it = ids.find(id);
  return it != ids.end() ? *it : *ids.insert(id).first;
}

}  // namespace GameServices
