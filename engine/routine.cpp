/*
 * Connects coroutine promises to the RoutineState that Routine copies share. Each co_await passes
 * through an await_transform, which writes the kind of wait and its start frame into the state
 * before the coroutine suspends. Nothing here decides when a wait is over: the holder of the state
 * reads those fields and calls Resume.
 */
#include "engine/routine.h"

#include <exception>

#include "engine/log.h"
#include "engine/small_pool.h"
#include "engine/time.h"

namespace detail {

void RoutineState::Resume() {
  if (done || !handle) return;
  // Cleared before resuming, because the coroutine sets its next wait during the call; clearing
  // afterwards would erase it.
  wait = WaitKind::None;
  started = true;
  handle.resume();
  // final_suspend keeps the finished frame alive, so done() may be asked here; ~RoutineState
  // destroys it.
  if (handle.done()) {
    done = true;
    scheduled = false;
  }
}

}  // namespace detail

void* Routine::promise_type::operator new(size_t bytes) { return SmallPool::Allocate(bytes); }

void Routine::promise_type::operator delete(void* frame, size_t bytes) noexcept {
  SmallPool::Free(frame, bytes);
}

Routine Routine::promise_type::get_return_object() {
  // The state is shared by every copy of the Routine and the scheduler; from the pool too.
  auto s = std::allocate_shared<detail::RoutineState>(PoolAllocator<detail::RoutineState>());
  s->handle = Handle::from_promise(*this);
  // A plain pointer, since the state owns this frame: a shared_ptr here would form a cycle and
  // neither would be freed.
  state = s.get();
  return Routine(std::move(s));
}

void Routine::promise_type::unhandled_exception() {
  // Game code does not throw; an exception escaping a routine is a bug worth stopping for.
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("Routine threw: ") + e.what());
  } catch (...) {
    Log::Error("Routine threw an unknown exception");
  }
  std::terminate();
}

std::suspend_always Routine::promise_type::await_transform(Wait w) {
  state->wait = detail::WaitKind::Scaled;
  // At time 10.0, Wait(0.5f) gives 10.5 on the scaled clock; WaitRealtime must be compared with
  // the unscaled one.
  state->resumeAt = Time::Now() + w.seconds;
  state->waitFrame = Time::Frame();
  return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitRealtime w) {
  state->wait = detail::WaitKind::Realtime;
  state->resumeAt = Time::UnscaledNow() + w.seconds;
  state->waitFrame = Time::Frame();
  return {};
}

std::suspend_always Routine::promise_type::await_transform(NextFrame) {
  state->wait = detail::WaitKind::NextFrame;
  state->waitFrame = Time::Frame();
  return {};
}

std::suspend_always Routine::promise_type::await_transform(EndOfFrame) {
  state->wait = detail::WaitKind::EndOfFrame;
  state->waitFrame = Time::Frame();
  return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
  state->wait = detail::WaitKind::Until;
  state->until = std::move(w.pred);
  state->waitFrame = Time::Frame();
  return {};
}
