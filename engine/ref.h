// Ref<T>: a handle to a component or object that reads as null once its object is destroyed.
#pragma once

#include <memory>

#include "engine/scene_object.h"

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target) { Set(target); }  // NOLINT: converts like a pointer

  void Set(T* target) {
    ptr_ = target;
    alive_ = target ? Token(*target) : nullptr;
  }
  T* Get() const {
    if (!ptr_ || !alive_ || !*alive_) return nullptr;
    if (Object(*ptr_).IsDestroyed()) return nullptr;
    return ptr_;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  static const SceneObject& Object(const SceneObject& o) { return o; }
  static const SceneObject& Object(const Component& c) { return c.Object(); }
  static std::shared_ptr<const bool> Token(const T& t) { return Object(t).AliveToken(); }

  T* ptr_ = nullptr;
  std::shared_ptr<const bool> alive_;
};
