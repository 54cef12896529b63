/*
 * Drives a component's lifecycle hooks and hands its routines and delayed calls to the engine.
 * Refresh compares the state the component should be in with the one its hooks last announced, and
 * calls only the hooks that close the gap, so repeated calls do no harm.
 */
#include "engine/component.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (object_ && object_->IsLive()) Refresh();
}

bool Component::IsActiveAndEnabled() const { return enabledState_ && object_->IsActive(); }

void Component::Refresh() {
  if (destroyed_) return;
  if (object_->activeInHierarchy_ && !created_) {
    created_ = true;
    OnCreate();
  }
  // Worked out after OnCreate, which may itself have disabled the component.
  const bool want = object_->activeInHierarchy_ && enabled_ && created_ && !destroyed_;
  if (want && !enabledState_) {
    // Set before the hook, since OnEnable may switch the component off again; the next check then
    // skips queuing OnStart.
    enabledState_ = true;
    OnEnable();
    if (enabledState_ && !started_ && !startQueued_) Engine::QueueStart(this);
  } else if (!want && enabledState_) {
    enabledState_ = false;
    OnDisable();
  }
}

Routine Component::StartRoutine(Routine routine) {
  auto& s = routine.state_;
  if (!s || s->done) return routine;
  if (!object_->IsActive()) {
    Log::Warning("Routine couldn't be started because the object '" + object_->Name() +
                 "' is inactive");
    return routine;
  }
  if (s->scheduled) return routine;  // already running
  s->owner = this;
  s->scheduled = true;
  Engine::Schedule(s);
  // Runs the first stretch at once. Owner and schedule are already set, so that code can stop its
  // own routine.
  s->Resume();
  return routine;
}

void Component::StopRoutine(const Routine& routine) {
  if (auto& s = routine.state_; s && s->owner == this) {
    s->scheduled = false;
    s->owner = nullptr;
  }
}

void Component::StopAllRoutines() { Engine::StopRoutinesOf(this); }

void Component::CallLater(const std::string& name, float seconds, std::function<void()> fn) {
  Engine::AddCall(this, name, seconds, std::move(fn));
}

void Component::CancelCall(const std::string& name) { Engine::CancelCall(this, name); }

bool Component::IsCallPending(const std::string& name) const { return Engine::HasCall(this, name); }
