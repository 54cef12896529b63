#include "engine/engine.h"

#include <algorithm>

#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/particle_emitter.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "engine/scenes.h"
#include "engine/small_pool.h"
#include "engine/template.h"
#include "engine/time.h"
#include "engine/view_pose.h"
#include "engine/world.h"

namespace {

struct DelayedCall {
  Component* owner;
  std::string name;
  double at;
  int64_t frame;
  std::function<void()> fn;
  bool live;
};

struct EngineState {
  std::unique_ptr<Scene> active = std::make_unique<Scene>("empty", -1);
  std::unique_ptr<Scene> kept = std::make_unique<Scene>("kept", -1);
  std::vector<std::shared_ptr<detail::RoutineState>> routines;
  std::vector<Component*> startQueue;
  std::vector<Component*> starting;
  std::vector<DelayedCall> calls;
  std::vector<EngineSystem*> systems;
  std::vector<std::function<void()>> endOfFrame;
  std::vector<std::function<void()>> endOfFrameRunning;
  std::vector<SceneObject*> destroyQueue;
  std::vector<SceneObject*> destroyBatch;
  double fixedAccumulator = 0;
  int sceneStartingFrames = -1;  // frames run since the active scene went live, -1 once settled
  SmallPool::Tally sceneRoom;    // KeepRoomFor's, for the active scene
  bool sceneWentLive = false;    // in this frame
  bool inFrame = false;
  bool quit = false;

  EngineState() {
    routines.reserve(1024);
    startQueue.reserve(1024);
    starting.reserve(1024);
    calls.reserve(512);
    endOfFrame.reserve(64);
    endOfFrameRunning.reserve(64);
    destroyQueue.reserve(256);
    destroyBatch.reserve(256);
  }
};

EngineState& S() { return World::Current().Get<EngineState>(); }

constexpr double kTimeEpsilon = 1e-6;
constexpr size_t kSpareBlocks = 16;
// Particle lists: one for each gem that pops at a level change, of the largest burst's room.
constexpr size_t kSpareParticleLists = 64;
constexpr size_t kSpareParticles = 32;
// A scene whose start-ups keep making objects that want starting is drawn after this many
// frames all the same.
constexpr int kMaxSceneStartingFrames = 5;

}  // namespace

namespace detail {
const Scene* ActiveSceneForFind() { return S().active.get(); }
const Scene* KeptSceneForFind() { return S().kept.get(); }
}  // namespace detail

// --- frame

void Engine::Frame(float unscaledDelta) {
  EngineState& s = S();
  s.inFrame = true;
  s.sceneWentLive = false;
  Time::BeginFrame(unscaledDelta);

  // 1. posted calls, pending starts
  MainThread::RunPending();
  s.starting.clear();
  std::swap(s.starting, s.startQueue);
  for (size_t i = 0; i < s.starting.size(); ++i) {
    Component* c = s.starting[i];
    if (!c) continue;  // forgotten while queued
    c->startQueued_ = false;
    if (c->destroyed_ || c->started_ || !c->enabledState_) continue;
    c->started_ = true;
    c->OnStart();
  }
  s.starting.clear();

  // 2. input and UI, before the fixed steps: a tap reaches the physics of its own frame
  for (size_t i = 0; i < s.systems.size(); ++i) s.systems[i]->Input();

  // 3. fixed steps
  s.fixedAccumulator += Time::Delta();
  while (s.fixedAccumulator + kTimeEpsilon >= Time::FixedStep()) {
    s.fixedAccumulator -= Time::FixedStep();
    Time::SetInFixedStep(true);
    for (Scene* scene : {s.active.get(), s.kept.get()})
      scene->RunStep(Scene::kPhysicsStepList, [](Component* c) { c->OnPhysicsStep(); });
    for (size_t i = 0; i < s.systems.size(); ++i) s.systems[i]->PhysicsStep(Time::FixedStep());
    Time::SetInFixedStep(false);
  }
  ViewPose::SetBlend(static_cast<float>(s.fixedAccumulator / Time::FixedStep()));

  // 4. frame steps
  for (Scene* scene : {s.active.get(), s.kept.get()})
    scene->RunStep(Scene::kFrameStepList, [](Component* c) { c->OnFrame(); });

  // 5. routines and delayed calls that are due
  const int64_t frame = Time::Frame();
  {
    const size_t n = s.routines.size();
    for (size_t i = 0; i < n; ++i) {
      detail::RoutineState* r = s.routines[i].get();
      if (!r->scheduled || r->done || r->waitFrame >= frame) continue;
      bool due = false;
      switch (r->wait) {
        case detail::WaitKind::Scaled:
          due = Time::Now() + kTimeEpsilon >= r->resumeAt;
          break;
        case detail::WaitKind::Realtime:
          due = Time::UnscaledNow() + kTimeEpsilon >= r->resumeAt;
          break;
        case detail::WaitKind::NextFrame:
        case detail::WaitKind::None:
          due = true;
          break;
        case detail::WaitKind::Until:
          due = !r->until || r->until();
          break;
        case detail::WaitKind::EndOfFrame:
          break;
      }
      if (due) r->Resume();
    }
  }
  {
    const size_t n = s.calls.size();
    for (size_t i = 0; i < n; ++i) {
      DelayedCall& c = s.calls[i];
      if (!c.live || c.frame >= frame || Time::Now() + kTimeEpsilon < c.at) continue;
      c.live = false;
      std::function<void()> fn = std::move(c.fn);  // `c` may move when fn schedules more
      fn();
    }
    std::erase_if(s.calls, [](const DelayedCall& c) { return !c.live; });
  }

  // 6. after-frame systems (view tracking, drawing)
  for (size_t i = 0; i < s.systems.size(); ++i) s.systems[i]->AfterFrame();

  // 7. end-of-frame waits, frees, scene switch
  {
    const size_t n = s.routines.size();
    for (size_t i = 0; i < n; ++i) {
      detail::RoutineState* r = s.routines[i].get();
      if (r->scheduled && !r->done && r->wait == detail::WaitKind::EndOfFrame &&
          r->waitFrame <= frame)
        r->Resume();
    }
    std::erase_if(s.routines, [](const std::shared_ptr<detail::RoutineState>& r) {
      if (r->scheduled && !r->done) return false;
      r->inList = false;
      return true;
    });
  }
  FreeDestroyed();
  s.endOfFrameRunning.clear();
  std::swap(s.endOfFrameRunning, s.endOfFrame);
  for (auto& fn : s.endOfFrameRunning) fn();
  s.endOfFrameRunning.clear();
  Scenes::EndOfFrame();
  // A scene that went live in this frame waits at least for the next one's start-ups.
  if (s.sceneStartingFrames >= 0 && !s.sceneWentLive &&
      (++s.sceneStartingFrames >= kMaxSceneStartingFrames || !StartsPending())) {
    s.sceneStartingFrames = -1;
    // The start-ups (a pool's preloaded copies) took the spare blocks of the load: top up again.
    SmallPool::KeepSpare(kSpareBlocks, s.sceneRoom);
  }
  LocalPrefs::Update();

  s.inFrame = false;
}

void Engine::RunFrames(int n, float dt) {
  for (int i = 0; i < n; ++i) Frame(dt);
}

bool Engine::RunUntil(const std::function<bool()>& pred, int maxFrames, float dt) {
  for (int i = 0; i < maxFrames; ++i) {
    if (pred()) return true;
    Frame(dt);
  }
  return pred();
}

bool Engine::InFrame() { return S().inFrame; }

void Engine::AtEndOfFrame(std::function<void()> fn) {
  if (!S().inFrame) {
    fn();
    return;
  }
  S().endOfFrame.push_back(std::move(fn));
}

// --- objects and lifecycle bookkeeping

void Engine::DestroyLater(SceneObject& o) {
  // `o` and its subtree are already marked; run the hooks once, children first.
  if (o.tornDown_) return;
  o.tornDown_ = true;
  for (size_t i = 0; i < o.children_.size(); ++i) DestroyLater(*o.children_[i]);
  o.activeInHierarchy_ = false;
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    if (c->destroyed_) continue;
    c->destroyed_ = true;  // no more lifecycle changes
    if (c->enabledState_) {
      c->enabledState_ = false;
      c->OnDisable();
    }
    if (c->created_) c->OnDestroy();
    ForgetComponent(c);
  }
  if (o.parent_ && !o.parent_->destroyPending_) std::erase(o.parent_->children_, &o);
}

void Engine::MarkForDestroy(SceneObject& o) {
  if (o.destroyPending_) return;
  o.MarkDestroyed();
  S().destroyQueue.push_back(&o);
}

void Engine::FreeDestroyed() {
  EngineState& s = S();
  // Hooks may destroy more objects: free only what has been torn down, until nothing is left.
  while (!s.destroyQueue.empty()) {
    s.destroyBatch.clear();
    std::swap(s.destroyBatch, s.destroyQueue);
    for (SceneObject* o : s.destroyBatch) DestroyLater(*o);
    for (Scene* scene : {s.active.get(), s.kept.get()})
      std::erase_if(scene->objects_, [scene](const std::unique_ptr<SceneObject>& o) {
        if (!o->tornDown_) return false;
        scene->DropFromStepLists(*o);
        return true;
      });
  }
  s.destroyBatch.clear();
}

void Destroy(SceneObject& obj) { Engine::MarkForDestroy(obj); }

void Engine::MoveToKept(SceneObject& obj) {
  EngineState& s = S();
  SceneObject* root = &obj;
  while (root->parent_) root = root->parent_;
  if (root->scene_ == s.kept.get()) return;
  Scene* from = root->scene_;
  std::vector<SceneObject*> subtree;
  CollectSubtree(root, subtree);
  for (SceneObject* o : subtree) s.kept->Adopt(from->Release(*o));
}

void Engine::CollectSubtree(SceneObject* o, std::vector<SceneObject*>& out) {
  out.push_back(o);
  for (SceneObject* c : o->children_) CollectSubtree(c, out);
}

void KeepAcrossLoads(SceneObject& obj) { Engine::MoveToKept(obj); }

void Engine::Schedule(const std::shared_ptr<detail::RoutineState>& r) {
  if (r->inList) return;
  r->inList = true;
  S().routines.push_back(r);
}

void Engine::StopRoutinesOf(Component* c) {
  for (auto& r : S().routines)
    if (r->owner == c) {
      r->scheduled = false;
      r->owner = nullptr;
    }
}

void Engine::AddCall(Component* owner, const std::string& name, float seconds,
                     std::function<void()> fn) {
  S().calls.push_back(
      DelayedCall{owner, name, Time::Now() + seconds, Time::Frame(), std::move(fn), true});
}

void Engine::CancelCall(Component* owner, const std::string& name) {
  for (auto& c : S().calls)
    if (c.owner == owner && c.name == name) c.live = false;
}

bool Engine::HasCall(const Component* owner, const std::string& name) {
  for (const auto& c : S().calls)
    if (c.live && c.owner == owner && c.name == name) return true;
  return false;
}

void Engine::CancelCallsOf(Component* owner) {
  for (auto& c : S().calls)
    if (c.owner == owner) c.live = false;
}

void Engine::ForgetComponent(Component* c) {
  EngineState& s = S();
  StopRoutinesOf(c);
  CancelCallsOf(c);
  if (c->startQueued_) {
    for (auto& q : s.startQueue)
      if (q == c) q = nullptr;
    for (auto& q : s.starting)
      if (q == c) q = nullptr;
    c->startQueued_ = false;
  }
}

void Engine::QueueStart(Component* c) {
  c->startQueued_ = true;
  S().startQueue.push_back(c);
}

SceneObject* Engine::CreateUnbuilt(Scene& scene, const std::string& name, SceneObject* parent) {
  const bool wasConstructing = scene.constructing_;
  scene.constructing_ = true;
  SceneObject& o = scene.CreateObject(name, nullptr);
  scene.constructing_ = wasConstructing;
  if (parent) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
  }
  return &o;
}

void Engine::SetSourceTemplate(SceneObject& o, const Template& t) { o.sourceTemplate_ = &t; }

void Engine::FinishBuild(SceneObject& root) {
  const bool parentLive = root.parent_ ? root.parent_->live_ : true;
  if (root.scene_->constructing_ || !parentLive) return;  // goes live with its scene or parent
  root.MakeLive();
}

// --- scenes

Scene& Engine::ActiveScene() { return *S().active; }
Scene& Engine::KeptScene() { return *S().kept; }

void Engine::TearDownScene(Scene& scene) {
  // Hooks may create or destroy objects while the scene goes: repeat until every object of
  // the scene has been torn down, and settle what they destroyed elsewhere.
  for (bool again = true; again;) {
    again = false;
    for (size_t i = 0; i < scene.objects_.size(); ++i) {
      SceneObject* o = scene.objects_[i].get();
      if (o->tornDown_) continue;
      SceneObject* root = o;
      while (root->parent_ && !root->parent_->tornDown_) root = root->parent_;
      root->MarkDestroyed();
      DestroyLater(*root);
      again = true;
    }
    FreeDestroyed();
  }
}

void Engine::SwitchScene(const std::string& name, int buildIndex,
                         const std::function<void(Scene&)>& builder) {
  EngineState& s = S();
  FreeDestroyed();
  for (size_t i = 0; i < s.systems.size(); ++i) s.systems[i]->SceneUnloading(*s.active);
  TearDownScene(*s.active);
  s.active.reset();  // frees the old objects
  s.active = std::make_unique<Scene>(name, buildIndex);
  s.sceneRoom = {};
  Scene& scene = *s.active;
  scene.constructing_ = true;
  builder(scene);
  scene.constructing_ = false;
  // The whole scene turns active first, then the hooks run in creation order, so that each
  // creation step sees every object of the scene.
  // A snapshot: creation steps may move objects to the kept scene or add new ones.
  std::vector<Ref<SceneObject>> built;
  built.reserve(scene.objects_.size());
  for (const auto& o : scene.objects_) built.emplace_back(o.get());
  for (const auto& ref : built)
    if (SceneObject* o = ref.Get(); o && !o->parent_ && !o->live_) o->SetLiveRecursive();
  for (const auto& ref : built)
    if (SceneObject* o = ref.Get())
      for (size_t j = 0; j < o->components_.size(); ++j) o->components_[j]->Refresh();
  for (size_t i = 0; i < s.systems.size(); ++i) s.systems[i]->SceneLoaded(scene);
  // A scene load may take memory: a few spare pool blocks let play's first effects, drops and
  // routines be made without the heap.
  SmallPool::KeepSpare(kSpareBlocks, s.sceneRoom);
  ParticleEmitter::KeepSpare(kSpareParticleLists, kSpareParticles);
  s.sceneStartingFrames = 0;
  s.sceneWentLive = true;
}

void Engine::KeepRoomFor(const Template& t, size_t copies) {
  S().sceneRoom.Add(t.PoolBlocks(), copies);
}

void Engine::Reset() {
  EngineState& s = S();
  FreeDestroyed();  // objects destroyed between frames still get their hooks
  for (Scene* scene : {s.active.get(), s.kept.get()}) TearDownScene(*scene);
  s.active = std::make_unique<Scene>("empty", -1);
  s.kept = std::make_unique<Scene>("kept", -1);
  s.routines.clear();
  s.startQueue.clear();
  s.starting.clear();
  s.calls.clear();
  s.endOfFrame.clear();
  s.fixedAccumulator = 0;
  s.sceneStartingFrames = -1;
  s.sceneRoom = {};
  ViewPose::SetBlend(0);
  s.quit = false;
  s.inFrame = false;
  Time::Reset();
  MainThread::Clear();
  Scenes::ResetLoads();
  for (size_t i = 0; i < s.systems.size(); ++i) s.systems[i]->Reset();
}

void Engine::AddSystem(EngineSystem* system) {
  auto& v = S().systems;
  if (std::find(v.begin(), v.end(), system) == v.end()) v.push_back(system);
}

void Engine::RemoveSystem(EngineSystem* system) { std::erase(S().systems, system); }

void Engine::RequestQuit() { S().quit = true; }
bool Engine::QuitRequested() { return S().quit; }

size_t Engine::LiveObjectCount() { return S().active->objects_.size() + S().kept->objects_.size(); }

size_t Engine::ScheduledRoutineCount() {
  size_t n = 0;
  for (const auto& r : S().routines)
    if (r->scheduled && !r->done) ++n;
  return n;
}

bool Engine::SceneStarting() { return S().sceneStartingFrames >= 0; }

bool Engine::StartsPending() {
  for (const Component* c : S().startQueue)
    if (c && c->StartDue()) return true;
  return false;
}

size_t Engine::PendingCallCount() {
  size_t n = 0;
  for (const auto& c : S().calls)
    if (c.live) ++n;
  return n;
}
