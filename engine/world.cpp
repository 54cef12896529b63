#include "engine/world.h"

#include "engine/engine.h"
#include "engine/template.h"

constinit thread_local World* World::current_ = nullptr;

World::World() = default;

World::~World() {
  if (this == &Main()) return;  // never: see Main()
  {
    WorldScope scope(*this);
    // Objects still alive get their teardown hooks, and the prototypes are freed, while every
    // module's state is there.
    if (!slots_.empty()) {
      Engine::Reset();
      Templates::DropPrototypes();
    }
    // A destructor that reaches a state freed before it makes that state again; it is then the
    // next one freed.
    while (!made_.empty()) {
      const size_t index = made_.back();
      made_.pop_back();
      const Entry e = slots_[index];
      e.free(e.value);  // still found while it goes, as a static would be
      slots_[index] = {};
    }
  }
}

World& World::Main() {
  static World* main = new World();  // never destroyed: static destructors may still reach it
  return *main;
}

World& World::NoteMain() {
  current_ = &Main();
  return *current_;
}

size_t World::NewSlot() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void World::Keep(size_t index, void* value, void (*free)(void*)) {
  if (slots_.size() <= index) slots_.resize(index + 1);
  slots_[index] = {value, free};
  made_.push_back(index);
}

void* World::MakeState(size_t index, void* (*make)(), void (*free)(void*)) {
  // Made before it is kept: a state whose constructor reaches other states makes them first,
  // so they outlive it.
  void* value = make();
  Keep(index, value, free);
  return value;
}

void* World::MakeWith(size_t index, void* (*make)(const void*), void (*free)(void*),
                      const void* arg) {
  void* value = make(arg);
  Keep(index, value, free);
  return value;
}
