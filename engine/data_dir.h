// DataDir: the directory a session keeps its data in. Made if missing, checked, and locked so
// that two games never write one directory at the same time: the lock is an flock on
// <dir>/.lock, held by the world that took it until the process ends or the world is destroyed
// (the kernel drops it when the process dies, so a crash leaves no stale lock).
#pragma once

#include <string>

namespace DataDir {

enum class State {
  Ready,     // made, writable, and this process holds its lock
  Unusable,  // it cannot be made, examined or written: the game plays in memory
  Busy,      // another process holds its lock
};

struct OpenResult {
  State state = State::Unusable;
  std::string error;  // when not Ready: one sentence naming the directory
};

// Makes `dir` (and its parents) if missing, checks that it is a directory the game can write,
// and takes its lock. Never throws, never waits. Notices then name files relative to `dir`.
OpenResult Open(const std::string& dir);

// Drops the lock taken by Open.
void Close();

}  // namespace DataDir
