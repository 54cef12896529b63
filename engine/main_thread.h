// The one way for another thread (an SDK callback, the analytics worker) to reach scene
// objects: post a call, and the game loop runs it at the start of its next frame.
//
// Each world has its own queue. A worker of a world other than the main one takes a Target
// on the world's thread when it is made (or when it is handed the work) and posts into it:
// a bare Post from a thread that entered no world reaches the main world.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class MainThread {
 public:
  // False in a build that cannot start threads (the browser's): work that elsewhere goes to a
  // worker thread runs on the main thread instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  static constexpr bool kWorkerThreads = false;
#else
  static constexpr bool kWorkerThreads = true;
#endif

  struct Queue;
  // The queue of one world; copies may be used from any thread and outlive the world (calls
  // posted then are dropped).
  class Target {
   public:
    void Post(std::function<void()> fn) const;

   private:
    friend class MainThread;
    explicit Target(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}
    std::shared_ptr<Queue> queue_;
  };
  // The queue of the calling thread's world. Call it on that world's thread.
  static Target Here();

  // Thread-safe. Calls run in the order they were posted; an empty function is ignored. Posts
  // to the calling thread's world: the main one on a thread that entered none.
  static void Post(std::function<void()> fn);
  // Game-loop thread, at the start of each frame: runs the calls posted to its world before it
  // started.
  // A call posted meanwhile (even by a running call) waits for the next frame. A call that
  // throws is logged as an error and the rest still run. Does nothing when called from
  // inside a posted call.
  static void RunPending();
  // Calls waiting for the next RunPending.
  static size_t PendingCount();
  // Drops the waiting calls (tests).
  static void Clear();
};
