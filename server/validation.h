// What the API takes from a client, checked before anything is stored.
#pragma once

#include <string>

namespace server {

// "" when `name` may be a display name, else what is wrong with it: 3 to 20 characters,
// letters, digits, spaces (one at a time, not at either end), '-', '_' and '.'. ASCII only, so
// every name reads the same on every screen and no two look alike.
std::string DisplayNameProblem(const std::string& name);
// A device id the game made: 16 to 64 characters of A-Z, a-z, 0-9, '-' and '_'.
bool ValidDeviceId(const std::string& id);
// A device secret: 32 to 128 of the same characters.
bool ValidDeviceSecret(const std::string& secret);
// A saved-game slot name: 1 to 100 characters of A-Z, a-z, 0-9, '-', '.', '_' and '~' (the
// local game service's rule).
bool ValidSlotName(const std::string& slot);
// A client's operation id: 1 to 64 characters of A-Z, a-z, 0-9, '-' and '_'.
bool ValidOpId(const std::string& id);

}  // namespace server
