/*
 * Keeps a registry of scene builders and decides when the engine switches to one of them. A
 * request either switches at once, waits as a name for the end of the frame, or becomes the single
 * pending background load. EndOfFrame serves the waiting name first and otherwise moves the
 * pending load one step on. The state belongs to the current World, and callers share the
 * SceneLoad object to watch its progress.
 */
#include "engine/scenes.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/world.h"

namespace {

struct Entry {
  std::string name;
  int buildIndex;
  Scenes::Builder builder;
};

struct State {
  std::vector<Entry> entries;
  std::shared_ptr<SceneLoad> pending;
  std::string immediate;  // a Load asked for during a frame
  bool immediatePending = false;
  int frames = Scenes::kDefaultLoadFrames;
  int switches = 0;
};

State& St() { return World::Current().Get<State>(); }

// The pointer aims into the entries vector, so it is good only until the registry changes.
const Entry* ByName(std::string_view name) {
  for (const auto& e : St().entries)
    if (e.name == name) return &e;
  return nullptr;
}

const Entry* ByIndex(int index) {
  for (const auto& e : St().entries)
    if (e.buildIndex == index) return &e;
  return nullptr;
}

void SwitchTo(const Entry& e) {
  ++St().switches;
  // Copy: a builder may register scenes (tests) and move the entry.
  const Entry copy = e;
  Engine::SwitchScene(copy.name, copy.buildIndex, copy.builder);
}

}  // namespace

std::shared_ptr<const SceneLoad> Scenes::StartLoad(const void* entry,
                                                   const std::string& requested) {
  const Entry* e = static_cast<const Entry*>(entry);
  auto load = std::make_shared<SceneLoad>();
  load->name_ = e ? e->name : requested;
  // An unknown scene gets a failed load that is not stored as pending, so an earlier background
  // load carries on.
  if (!e) {
    load->failed_ = true;
    Log::Error("Scene '" + requested +
               "' couldn't be loaded: no scene of that name or index is in the build");
    return load;
  }
  load->buildIndex_ = e->buildIndex;
  // The last frame holds 0.9: a load of one frame is there already.
  if (St().frames <= 1) load->progress_ = 0.9f;
  St().pending = load;
  return load;
}

void Scenes::Register(std::string name, int buildIndex, Builder builder) {
  auto& v = St().entries;
  // Names and indexes both stay unique, so one call can replace two entries: registering B as 1
  // removes both an A at 1 and a B at 2.
  std::erase_if(v, [&](const Entry& e) { return e.name == name || e.buildIndex == buildIndex; });
  v.push_back(Entry{std::move(name), buildIndex, std::move(builder)});
}

bool Scenes::Exists(std::string_view name) { return ByName(name) != nullptr; }

void Scenes::ClearRegistry() { St().entries.clear(); }

std::shared_ptr<const SceneLoad> Scenes::LoadInBackground(std::string_view name) {
  return StartLoad(ByName(name), std::string(name));
}

std::shared_ptr<const SceneLoad> Scenes::LoadInBackground(int buildIndex) {
  return StartLoad(ByIndex(buildIndex), "#" + std::to_string(buildIndex));
}

bool Scenes::Load(std::string_view name) {
  const Entry* e = ByName(name);
  if (!e) {
    Log::Error("Scene '" + std::string(name) +
               "' couldn't be loaded: no scene of that name is in the build");
    return false;
  }
  if (Engine::InFrame()) {
    // The name is kept rather than the entry, which may move before EndOfFrame looks it up again.
    // A later Load in the same frame overwrites it.
    St().immediate = e->name;
    St().immediatePending = true;
  } else {
    SwitchTo(*e);
  }
  return true;
}

std::shared_ptr<const SceneLoad> Scenes::Reload() {
  return LoadInBackground(Engine::ActiveScene().BuildIndex());
}

void Scenes::SetLoadFrames(int frames) { St().frames = std::max(1, frames); }

int Scenes::LoadFrames() { return St().frames; }

int Scenes::SwitchCount() { return St().switches; }

void Scenes::EndOfFrame() {
  State& s = St();
  if (s.immediatePending) {
    s.immediatePending = false;
    if (const Entry* e = ByName(s.immediate)) {
      // The immediate load overrides the background one, whose SceneLoad then never reports done.
      s.pending.reset();
      SwitchTo(*e);
      return;
    }
  }
  if (!s.pending) return;
  SceneLoad& load = *s.pending;
  if (load.progress_ >= 0.9f) {
    // Moved out before the switch, so a load requested during it can become the new pending one;
    // `finished` keeps this one alive.
    std::shared_ptr<SceneLoad> finished = std::move(s.pending);
    if (const Entry* e = ByIndex(finished->buildIndex_)) SwitchTo(*e);
    finished->progress_ = 1;
    finished->done_ = true;
    return;
  }
  // With 3 frames the step is 0.9 / 2 = 0.45: two frame ends give 0.45 and 0.9, and the third
  // switches. The inner max avoids dividing by zero at 1 frame.
  load.progress_ =
      std::min(0.9f, load.progress_ + 0.9f / static_cast<float>(std::max(1, s.frames - 1)));
}

void Scenes::ResetLoads() {
  St().pending.reset();
  St().immediatePending = false;
  St().switches = 0;
}
