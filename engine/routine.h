// Timed routines as C++20 coroutines.
//
//   Routine Blink() { for (;;) { Show(); co_await Wait(0.5f); Hide(); co_await NextFrame(); } }
//   handle = StartRoutine(Blink());
//
// A Routine is created suspended; StartRoutine (on a component) runs it at once up to its first
// wait. StopRoutine detaches it from the scheduler without destroying it, and starting it again
// resumes it at once after the wait it was stopped in. Copies of a Routine share one coroutine.
#pragma once

#include "engine/coroutine.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class Component;

// Scaled-time wait; stands still while the time scale is 0. A wait of zero or less ends at the
// next frame.
// (Constructors, not bare aggregates: clang before 16 cannot make aggregates from parentheses,
// and the fuzz build uses clang.)
struct Wait {
  constexpr Wait(float s) : seconds(s) {}  // NOLINT: Wait(0.5f) reads as intended
  float seconds;
};
// Real-time wait, unaffected by the time scale.
struct WaitRealtime {
  constexpr WaitRealtime(float s) : seconds(s) {}  // NOLINT
  float seconds;
};
struct NextFrame {};
// Resumes after the frame's drawing, before destroyed objects are freed.
struct EndOfFrame {};
// Resumes at the first frame after the current one in which `pred` is true.
struct WaitUntil {
  WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}  // NOLINT
  std::function<bool()> pred;
};

namespace detail {

enum class WaitKind { None, Scaled, Realtime, NextFrame, EndOfFrame, Until };

struct RoutineState {
  std::coroutine_handle<> handle;
  WaitKind wait = WaitKind::None;
  double resumeAt = 0;      // for timed waits, in the clock of the wait
  int64_t waitFrame = 0;    // the frame in which the wait began
  std::function<bool()> until;
  Component* owner = nullptr;
  bool scheduled = false;   // in the scheduler's care (started and not stopped)
  bool inList = false;      // present in the scheduler's list
  bool started = false;
  bool done = false;

  ~RoutineState() {
    if (handle) handle.destroy();
  }
  // Runs the coroutine until its next wait or its end.
  void Resume();
};

}  // namespace detail

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    detail::RoutineState* state = nullptr;

    // Coroutine frames come from the engine's small-block pool: routines started during play
    // then take no memory from the heap. Only the plain form: a form taking the coroutine's
    // arguments would be chosen for coroutines whose parameters happen to match it.
    static void* operator new(size_t bytes);
    static void operator delete(void* frame, size_t bytes) noexcept;

    Routine get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception();

    std::suspend_always await_transform(Wait w);
    std::suspend_always await_transform(WaitRealtime w);
    std::suspend_always await_transform(NextFrame);
    std::suspend_always await_transform(EndOfFrame);
    std::suspend_always await_transform(WaitUntil w);
  };

  Routine() = default;

  // True when this handle refers to a coroutine.
  bool IsValid() const { return state_ != nullptr; }
  // True while the scheduler is running it (started, not stopped, not finished).
  bool IsRunning() const { return state_ && state_->scheduled && !state_->done; }
  bool IsDone() const { return state_ && state_->done; }
  bool operator==(const Routine& o) const { return state_ == o.state_; }

 private:
  friend class Component;
  friend class Engine;
  explicit Routine(std::shared_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::RoutineState> state_;
};
