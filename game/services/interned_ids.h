// Ids that answers of the game services name, kept once per world: a callback holds a pointer
// to its id (a closure small enough for std::function to keep in place) instead of a copy, and
// outlives the backend that asked.
#pragma once

#include <string>

namespace GameServices {

// The world's copy of `id`, made on first use; it never moves and lives as long as the world.
const std::string& InternedId(const std::string& id);

}  // namespace GameServices
