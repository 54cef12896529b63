#include "engine/animator.h"

#include <algorithm>
#include <utility>

#include "engine/scene_object.h"
#include "engine/time.h"

template <class T>
void Animator::Set(std::vector<Param<T>>& params, std::string_view name, T v) {
  for (auto& p : params)
    if (p.name == name) {
      p.value = v;
      return;
    }
  params.push_back({std::string(name), v});
}

template <class T>
T Animator::Get(const std::vector<Param<T>>& params, std::string_view name) {
  for (const auto& p : params)
    if (p.name == name) return p.value;
  return T{};
}

void Animator::SetBool(std::string_view name, bool v) { Set(bools_, name, v); }
bool Animator::GetBool(std::string_view name) const { return Get(bools_, name); }
void Animator::SetInt(std::string_view name, int v) { Set(ints_, name, v); }
int Animator::GetInt(std::string_view name) const { return Get(ints_, name); }
void Animator::SetFloat(std::string_view name, float v) { Set(floats_, name, v); }
float Animator::GetFloat(std::string_view name) const { return Get(floats_, name); }

void Animator::AddClip(std::string name, float lengthSeconds) {
  clips.push_back({std::move(name), lengthSeconds});
}

bool Animator::IsInitialized() const {
  // An active object counts as created even while the components before this one run their
  // OnCreate/OnEnable, so a sibling reading clip lengths in its OnEnable does not depend on the
  // order the recipe added the components in.
  return (created_ || Object().IsActive()) && !clips.empty();
}

float Animator::ClipLength(std::string_view name) const {
  for (const Clip& c : clips)
    if (c.name == name) return c.length;
  return 0;
}

void Animator::OnCreate() { created_ = true; }

void Animator::OnEnable() { playTime_ = 0; }

void Animator::OnFrame() { playTime_ = std::max(0.0f, playTime_ + Time::Delta() * speed); }
