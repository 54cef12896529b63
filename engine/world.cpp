#include "engine/world.h"

#include "engine/engine.h"

thread_local World* World::current_ = nullptr;

World::World() = default;

World::~World() {
  if (this == &Main()) return;  // never: see Main()
  {
    WorldScope scope(*this);
    // Objects still alive get their teardown hooks while every module's state is there.
    if (!slots_.empty()) Engine::Reset();
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      Entry& e = slots_[*it];
      e.free(e.value);
      e.value = nullptr;
    }
  }
}

World& World::Main() {
  static World* main = new World();  // never destroyed: static destructors may still reach it
  return *main;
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

void* World::Make(size_t index, void* (*make)(), void (*free)(void*)) {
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
