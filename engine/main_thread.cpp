#include "engine/main_thread.h"

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace {

struct Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> pending;
  // Swapped with `pending` each frame; both keep their capacity, so a steady flow of posts
  // does not allocate vectors every frame.
  std::vector<std::function<void()>> running;
  bool inRun = false;  // game-loop thread only
};

Queue& Q() {
  static Queue* q = new Queue();  // worker threads may still post during shutdown
  return *q;
}

}  // namespace

void MainThread::Post(std::function<void()> fn) {
  if (!fn) return;
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  q.pending.push_back(std::move(fn));
}

void MainThread::RunPending() {
  Queue& q = Q();
  if (q.inRun) return;
  {
    std::lock_guard lock(q.mutex);
    if (q.pending.empty()) return;
    q.running.swap(q.pending);
  }
  q.inRun = true;
  for (auto& fn : q.running) {
    // One failing callback must not drop the others (a reward, a sign-in answer).
    try {
      fn();
    } catch (const std::exception& e) {
      Log::Error("MainThread: a posted call threw: {}", e.what());
    } catch (...) {
      Log::Error("MainThread: a posted call threw an unknown exception");
    }
  }
  q.running.clear();
  q.inRun = false;
}

size_t MainThread::PendingCount() {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  return q.pending.size();
}

void MainThread::Clear() {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  q.pending.clear();
}
