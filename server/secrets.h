// Secrets of the service: random tokens, their hashes, and comparisons that take the same time
// whatever the bytes, so a caller cannot learn a stored hash by timing the answers.
#pragma once

#include <string>
#include <string_view>

namespace server {

// `bytes` random bytes from the system's CSPRNG, as unpadded base64url text.
std::string RandomToken(size_t bytes = 32);
// SHA-256 of `text`, lower-case hex. Device secrets and session tokens are random and long, so
// a plain hash is enough to make a copy of the database useless for signing in.
std::string Sha256Hex(std::string_view text);
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace server
