#include "engine/main_thread.h"

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"

struct MainThread::Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> pending;
  // Swapped with `pending` each frame; both keep their capacity, so a steady flow of posts
  // does not allocate vectors every frame.
  std::vector<std::function<void()>> running;
  bool inRun = false;  // game-loop thread only

  // Room for a burst of answers at once (a frame's worth of SDK callbacks), made with the
  // world rather than by the first busy frame of play.
  static constexpr size_t kRoom = 64;
  Queue() {
    pending.reserve(kRoom);
    running.reserve(kRoom);
  }
};

namespace {

using Queue = MainThread::Queue;

// The main world's queue is reached without the world: threads that entered no world post
// into it while the main thread makes other states. Never freed: worker threads may still
// post during shutdown.
const std::shared_ptr<Queue>& MainQueue() {
  static auto* q = new std::shared_ptr<Queue>(std::make_shared<Queue>());
  return *q;
}

struct WorldQueue {
  std::shared_ptr<Queue> queue = std::make_shared<Queue>();
};

const std::shared_ptr<Queue>& Current() {
  if (!World::InOwnWorld()) return MainQueue();
  return World::Current().Get<WorldQueue>().queue;
}

Queue& Q() { return *Current(); }

void Push(Queue& q, std::function<void()> fn) {
  if (!fn) return;
  std::lock_guard lock(q.mutex);
  q.pending.push_back(std::move(fn));
}

}  // namespace

MainThread::Target MainThread::Here() { return Target(Current()); }

void MainThread::Target::Post(std::function<void()> fn) const { Push(*queue_, std::move(fn)); }

void MainThread::Post(std::function<void()> fn) { Push(Q(), std::move(fn)); }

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
