// The game's version, set once: project(VERSION) in CMakeLists.txt. `rockfall --version` shows
// it, the Debian package carries it, and replays name it and refuse to play a recording made by
// another one: a change to the game's rules would replay the same inputs into a different run.
#pragma once

extern const char kGameVersion[];
