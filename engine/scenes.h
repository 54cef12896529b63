// Scenes: registered by name and build index with a builder; loaded at once, in the background
// with progress, or reloaded by build index.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class Scene;

// A background load. It takes Scenes::LoadFrames() frames, counted from the one it is asked for
// in: the scene switches at the end of the last, and then IsDone is true and Progress 1. Until
// then Progress goes from 0 to 0.9, which it holds through the last frame (a load of one frame
// is at 0.9 from the start).
class SceneLoad {
 public:
  float Progress() const { return progress_; }
  bool IsDone() const { return done_; }
  // The requested scene does not exist; the load never completes.
  bool Failed() const { return failed_; }
  const std::string& SceneName() const { return name_; }

 private:
  friend class Scenes;
  friend struct SceneLoadAccess;
  std::string name_;
  int buildIndex_ = -1;
  float progress_ = 0;
  bool done_ = false;
  bool failed_ = false;
};

class Scenes {
 public:
  using Builder = std::function<void(Scene&)>;

  static void Register(std::string name, int buildIndex, Builder builder);
  static bool Exists(std::string_view name);
  static void ClearRegistry();  // tests

  // Starts a background load; a later request replaces an earlier unfinished one.
  // An unknown scene logs an error naming it and yields a failed load.
  static std::shared_ptr<const SceneLoad> LoadInBackground(std::string_view name);
  static std::shared_ptr<const SceneLoad> LoadInBackground(int buildIndex);
  // Loads now: outside a frame at once, inside a frame at its end (the caller's own object
  // would otherwise be freed under it). Returns false for an unknown scene.
  static bool Load(std::string_view name);
  // Background reload of the active scene by its build index.
  static std::shared_ptr<const SceneLoad> Reload();

  // Frames a background load takes (at least 1). Every frame after the request moves what a
  // session sees, so a recording replays with the count of its format (Replay::LoadFrames);
  // changing the default wants a new replay format.
  static constexpr int kDefaultLoadFrames = 1;
  static void SetLoadFrames(int frames);
  static int LoadFrames();
  // Number of scene switches so far (soak figures).
  static int SwitchCount();

 private:
  friend class Engine;
  static void EndOfFrame();
  static void ResetLoads();
  static std::shared_ptr<const SceneLoad> StartLoad(const void* entry, const std::string& requested);
};
