// The game's version. Replays name it, and refuse to play a recording made by another one: a
// change to the game's rules would replay the same inputs into a different run.
#pragma once

inline constexpr const char* kGameVersion = "0.1.0";
