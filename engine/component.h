// Component: a piece of behaviour attached to one scene object. The engine calls its hooks:
//
//   OnCreate       once, when its object is first active in the scene
//   OnEnable       each time it becomes active and enabled
//   OnStart        once, before its first physics or frame step
//   OnPhysicsStep  each fixed step, before the physics world steps
//   OnContactBegin / OnContactStay   after the step in which a contact began / while it lasts
//   OnFrame        each frame
//   OnLeftView     when it leaves the view of every camera, after having been in view
//   OnDisable      when deactivated or disabled
//   OnDestroy      before it is freed (only if OnCreate ran)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/routine.h"
#include "engine/small_pool.h"

class SceneObject;
class Collider;
class Scene;

// Components come from the small-block pool: a template copy made during play reuses the
// storage of one freed before.
class Component : public PoolNew {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  SceneObject& Object() const { return *object_; }

  // A disabled component gets no steps; its routines keep running while its object is active.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, on an active object, and created.
  bool IsActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* FindInChildren(bool includeInactive = false) const;

  // Routines run in the scheduler while this component's object is active.
  Routine StartRoutine(Routine routine);
  void StopRoutine(const Routine& routine);
  void StopAllRoutines();

  // Calls `fn` once after `seconds` of scaled time, under `name`.
  void CallLater(const std::string& name, float seconds, std::function<void()> fn);
  void CancelCall(const std::string& name);
  bool IsCallPending(const std::string& name) const;

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnStart() {}
  // Reaching the base step hooks means the component's class leaves them alone: they note it,
  // and the loop stops calling them (see Scene's step lists).
  virtual void OnPhysicsStep() { skipSteps_ |= kSkipsPhysicsStep; }
  virtual void OnContactBegin(Collider&) {}
  virtual void OnContactStay(Collider&) {}
  virtual void OnContactEnd(Collider&) {}
  virtual void OnFrame() { skipSteps_ |= kSkipsFrame; }
  virtual void OnLeftView() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend class Scene;

  // Brings the lifecycle in line with the object's activity and the enabled flag.
  void Refresh();
  bool RunsSteps() const { return started_ && enabledState_; }
  bool StartDue() const { return startQueued_ && enabledState_ && !started_ && !destroyed_; }

  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool enabledState_ = false;  // OnEnable called, OnDisable not yet
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  int routineCount_ = 0;  // routines owned by this component in the scheduler
  // Bit i: the hook of Scene's step list i is not overridden (learnt on its first call).
  static constexpr uint8_t kSkipsPhysicsStep = 1, kSkipsFrame = 2;
  uint8_t skipSteps_ = 0;
  // Whether its class overrides OnLeftView (AddComponent knows; unknown counts as yes).
  bool hearsLeftView_ = true;
};
