/*
 * Checks strings from a client by length and by a fixed ASCII alphabet. Device ids, secrets and
 * operation ids share TokenText and differ only in their bounds, while display names get a message
 * saying which rule failed.
 */
#include "server/validation.h"

#include <algorithm>

namespace server {
namespace {

// Explicit ranges keep the answer independent of the locale and reject every byte of a multi-byte
// UTF-8 character.
bool Alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool TokenText(const std::string& s, size_t min, size_t max) {
  return s.size() >= min && s.size() <= max &&
         std::all_of(s.begin(), s.end(), [](char c) { return Alnum(c) || c == '-' || c == '_'; });
}

}  // namespace

std::string DisplayNameProblem(const std::string& name) {
  if (name.size() < 3 || name.size() > 20) return "a display name has 3 to 20 characters";
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == ' ') {
      if (i == 0 || i + 1 == name.size()) return "a display name does not start or end with a space";
      // Index i - 1 exists because a leading space has already returned; in "a  b" the second
      // space, at i = 2, is refused.
      if (name[i - 1] == ' ') return "a display name has no two spaces in a row";
      continue;
    }
    if (!Alnum(c) && c != '-' && c != '_' && c != '.')
      return "a display name holds only letters A-Z, digits, spaces, '-', '_' and '.'";
  }
  return "";
}

bool ValidDeviceId(const std::string& id) { return TokenText(id, 16, 64); }
bool ValidDeviceSecret(const std::string& secret) { return TokenText(secret, 32, 128); }
bool ValidOpId(const std::string& id) { return TokenText(id, 1, 64); }

bool ValidSlotName(const std::string& slot) {
  return !slot.empty() && slot.size() <= 100 &&
         std::all_of(slot.begin(), slot.end(), [](char c) {
           return Alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
         });
}

}  // namespace server
