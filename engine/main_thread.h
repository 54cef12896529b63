// The one way for another thread (an SDK callback, the analytics worker) to reach scene
// objects: post a call, and the game loop runs it at the start of its next frame.
#pragma once

#include <cstddef>
#include <functional>

class MainThread {
 public:
  // False in a build that cannot start threads (the browser's): work that elsewhere goes to a
  // worker thread runs on the main thread instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  static constexpr bool kWorkerThreads = false;
#else
  static constexpr bool kWorkerThreads = true;
#endif

  // Thread-safe. Calls run in the order they were posted; an empty function is ignored.
  static void Post(std::function<void()> fn);
  // Game-loop thread, at the start of each frame: runs the calls posted before it started.
  // A call posted meanwhile (even by a running call) waits for the next frame. A call that
  // throws is logged as an error and the rest still run. Does nothing when called from
  // inside a posted call.
  static void RunPending();
  // Calls waiting for the next RunPending.
  static size_t PendingCount();
  // Drops the waiting calls (tests).
  static void Clear();
};
