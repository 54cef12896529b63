// World: everything one game holds — its scenes, time, routines, systems, physics, UI input,
// audio model, preferences and the game's own managers. Several worlds can live in one process,
// each run by one thread at a time; the engine's static calls (Time::Delta(), Scenes::Load, ...)
// act on the world current on the calling thread.
//
// A module keeps its state in a struct of its own and reaches it with World::Current().Get<T>():
// made on first use in that world, destroyed with it, in the reverse order of making. A game
// value that must be one per world (a manager's Instance, an event, a global setting) is a
// PerWorld<T> handle: the handle itself holds nothing but the first value.
//
// The main thread's world is made on first use and never destroyed: objects freed by static
// destructors at exit may still reach it. Other threads make their own World and enter it with
// a WorldScope; a thread that entered none acts on the main world. A worker serving a world
// never enters it (its states are not locked): it posts its results through a
// MainThread::Target taken on the world's thread.
//
// Kept process-wide on purpose: the log and the small-block pool (both locked), the disk
// writer thread and the notices about damaged files (reached from worker threads), the
// allocation counter, and the main world's queue of posted calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class World {
 public:
  World();
  // Tears the world's scenes down (with the world current), then frees its state.
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world of the calling thread.
  static World& Current() {
    World* w = current_;
    return w ? *w : NoteMain();
  }
  // The process's first world, the one of threads that entered no other.
  static World& Main();
  // The world this thread entered with a WorldScope, or null. A worker thread that entered
  // none must not read the main world's states: the main thread may be making one.
  static World* Entered() { return current_; }
  // Whether the calling thread acts on a world of its own (not the main one).
  static bool InOwnWorld() { return current_ != nullptr && current_ != &Main(); }

  // The world's instance of a module's state, made with T() on first use.
  template <class T>
  T& Get() {
    // One thread_local read (Current), one index: everything else is out of line.
    const size_t index = slotOf_<T>.load(std::memory_order_relaxed);
    if (index < slots_.size()) [[likely]]
      if (void* value = slots_[index].value) [[likely]] return *static_cast<T*>(value);
    return Made<T>();
  }

  // Slot numbers: one per state type and per PerWorld handle, the same in every world.
  static size_t NewSlot();

  // The value in a numbered slot, made by `make` on first use.
  void* Slot(size_t index, void* (*make)(const void*), void (*free)(void*), const void* arg) {
    if (index < slots_.size() && slots_[index].value) return slots_[index].value;
    return MakeWith(index, make, free, arg);
  }

 private:
  friend class WorldScope;
  // A thread that entered no world acts on the main one; noting it saves this call next time.
  [[gnu::noinline]] static World& NoteMain();
  struct Entry {
    void* value = nullptr;
    void (*free)(void*) = nullptr;
  };
  // A state type's slot number, no slot until its first use anywhere; a constant start, so
  // reading it needs no guard.
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  template <class T>
  static inline constinit std::atomic<size_t> slotOf_{kNoSlot};
  template <class T>
  [[gnu::noinline]] static size_t NumberOf() {
    static const size_t index = [] {
      const size_t i = NewSlot();
      slotOf_<T>.store(i, std::memory_order_relaxed);
      return i;
    }();
    return index;
  }
  template <class T>
  [[gnu::noinline]] T& Made() {
    return *static_cast<T*>(MakeState(NumberOf<T>(), &NewState<T>, &FreeState<T>));
  }
  template <class T>
  static void* NewState() {
    return new T();
  }
  template <class T>
  static void FreeState(void* p) {
    delete static_cast<T*>(p);
  }
  // Out of line: the accessors inline only the look-up.
  [[gnu::noinline]] void* MakeState(size_t index, void* (*make)(), void (*free)(void*));
  void* MakeWith(size_t index, void* (*make)(const void*), void (*free)(void*), const void* arg);
  void Keep(size_t index, void* value, void (*free)(void*));

  std::vector<Entry> slots_;
  std::vector<size_t> made_;  // slot numbers in the order they were made
  // constinit: no dynamic initialisation, so reading it needs no per-thread init check.
  static constinit thread_local World* current_;
};

// Makes a world current on this thread for the scope's lifetime.
class WorldScope {
 public:
  explicit WorldScope(World& world) : previous_(World::current_) { World::current_ = &world; }
  ~WorldScope() { World::current_ = previous_; }
  WorldScope(const WorldScope&) = delete;
  WorldScope& operator=(const WorldScope&) = delete;

 private:
  World* previous_;
};

// A value that each world has once, starting from the handle's first value. Reads like the
// value: `PerWorld<Manager*> Instance;` then `Instance = this`, `Instance->Run()`,
// `if (Instance)`, `Instance.Get().push_back(...)`.
template <class T>
class PerWorld {
 public:
  PerWorld() : slot_(World::NewSlot()) {}
  explicit(false) PerWorld(T first) : slot_(World::NewSlot()), first_(std::move(first)) {}
  PerWorld(const PerWorld&) = delete;
  PerWorld& operator=(const PerWorld&) = delete;

  T& Get() const {
    return *static_cast<T*>(World::Current().Slot(slot_, &MakeValue, &FreeValue, &first_));
  }
  operator T&() const { return Get(); }
  PerWorld& operator=(T value) {
    Get() = std::move(value);
    return *this;
  }
  // For pointers and objects: `Instance->Run()`.
  auto operator->() const {
    if constexpr (std::is_pointer_v<T>) return Get();
    else return &Get();
  }

 private:
  static void* MakeValue(const void* first) {
    if constexpr (std::is_copy_constructible_v<T>) return new T(*static_cast<const T*>(first));
    else return new T();
  }
  static void FreeValue(void* p) { delete static_cast<T*>(p); }

  size_t slot_;
  T first_{};
};
