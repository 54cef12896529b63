// Engine: the game loop. One thread runs everything, in this order each frame:
//   1. posted main-thread calls, then pending OnStart calls
//   2. input events, then UI dispatch (systems), so that a tap reaches this frame's physics
//   3. fixed steps: per 0.02 s of scaled time, OnPhysicsStep of every component, the systems'
//      physics step (world step, contact calls)
//   4. OnFrame of every component
//   5. routines and delayed calls that are due
//   6. view tracking and other after-frame systems
//   7. end-of-frame waits; destroyed objects are freed; a finished scene load switches scenes
// After the frame the platform draws, bodies' objects between their last two physics states by
// the fixed-step remainder (ViewPose).
// Nothing is drawn before its start-up has run: objects still waiting for an OnStart are left
// out, and a scene that has just gone live is not drawn until its start-ups have run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/routine.h"

class Scene;
class SceneObject;
class Component;

// A subsystem driven by the loop (physics, UI dispatch, view tracking, audio mirror, ...).
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // After the components' OnPhysicsStep, once per fixed step.
  virtual void PhysicsStep(float /*dt*/) {}
  // Step 2: input and UI dispatch.
  virtual void Input() {}
  // Step 6: after routines; view tracking, drawing.
  virtual void AfterFrame() {}
  // Called before the active scene's objects are torn down, and after a new one is live.
  virtual void SceneUnloading(Scene&) {}
  virtual void SceneLoaded(Scene&) {}
  // Called when the engine resets (tests): drop every reference to scene objects.
  virtual void Reset() {}
};

class Engine {
 public:
  // Tears down every scene and clears time, routines and pending loads; an empty active scene
  // named "empty" remains. Templates, systems and preferences are kept.
  static void Reset();

  // Runs one frame with the given real frame time (capped at Time::MaxDelta()).
  static void Frame(float unscaledDelta);
  // Runs `n` frames of `dt` each.
  static void RunFrames(int n, float dt);
  // Runs frames of `dt` until `pred` holds or `maxFrames` ran; returns whether it held.
  static bool RunUntil(const std::function<bool()>& pred, int maxFrames, float dt);

  static Scene& ActiveScene();
  static Scene& KeptScene();

  static void AddSystem(EngineSystem* system);
  static void RemoveSystem(EngineSystem* system);

  // Ask the platform loop to end after this frame.
  static void RequestQuit();
  static bool QuitRequested();

  // Figures for benchmarks and the soak check.
  static size_t LiveObjectCount();
  static size_t ScheduledRoutineCount();
  static size_t PendingCallCount();
  // Some component waits for its OnStart (the next frame's step 1 runs it).
  static bool StartsPending();
  // The active scene went live and the start-ups of its objects, and of the objects those
  // create, have not all run yet (at most a few frames): until they have, it shows what a
  // start-up has yet to switch off or put in place, and the platform does not draw it.
  static bool SceneStarting();

  // --- used by the scene manager
  // Replaces the active scene: tears the old one down, builds the new one with `builder`
  // (objects created by it are not live until it returns), then makes it live.
  static void SwitchScene(const std::string& name, int buildIndex,
                          const std::function<void(Scene&)>& builder);
  // Called by a scene's builder: besides the spare blocks, the small-block pool keeps room for
  // `copies` more copies of `t` made at once (a burst of effects), from the load and again once
  // the scene's start-ups have run.
  static void KeepRoomFor(const class Template& t, size_t copies);
  // Whether a frame is being run (scene loads asked for mid-frame wait for its end).
  static bool InFrame();
  // A function run in step 7 of this frame (or at once outside a frame).
  static void AtEndOfFrame(std::function<void()> fn);

  // --- used by templates: an object tree built before it goes live
  static SceneObject* CreateUnbuilt(Scene& scene, const std::string& name, SceneObject* parent);
  static void SetSourceTemplate(SceneObject& o, const class Template& t);
  static void FinishBuild(SceneObject& root);

 private:
  friend class Component;
  friend class SceneObject;
  static void Schedule(const std::shared_ptr<detail::RoutineState>& s);
  static void StopRoutinesOf(Component* c);
  static void AddCall(Component* owner, const std::string& name, float seconds,
                      std::function<void()> fn);
  static void CancelCall(Component* owner, const std::string& name);
  static bool HasCall(const Component* owner, const std::string& name);
  static void CancelCallsOf(Component* owner);
  // Drops every reference the loop holds to a component about to be freed.
  static void ForgetComponent(Component* c);
  static void QueueStart(Component* c);
  static void DestroyLater(SceneObject& o);
  static void FreeDestroyed();
  static void TearDownScene(Scene& scene);
  static void CollectSubtree(SceneObject* o, std::vector<SceneObject*>& out);
  friend void Destroy(SceneObject& obj);
  friend void KeepAcrossLoads(SceneObject& obj);
  static void MarkForDestroy(SceneObject& o);
  static void MoveToKept(SceneObject& o);
};

// Marks an object (and its children) to disappear at the end of the current frame.
void Destroy(SceneObject& obj);
inline void Destroy(SceneObject* obj) {
  if (obj) Destroy(*obj);
}
// Moves a top-level object into the kept scene so that it survives scene loads.
void KeepAcrossLoads(SceneObject& obj);
