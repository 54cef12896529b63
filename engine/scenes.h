// Scenes: registered by name and build index with a builder; loaded at once, in the background
// with progress, or reloaded by build index.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class Scene;

// A background load. Progress goes from 0 to 0.9 over a few frames; the switch happens at the
// end of the frame after it reached 0.9, and then IsDone is true and Progress 1.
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

  // Frames a background load takes to reach 0.9 (at least 1).
  static void SetBackgroundFrames(int frames);
  // Number of scene switches so far (soak figures).
  static int SwitchCount();

 private:
  friend class Engine;
  static void EndOfFrame();
  static void ResetLoads();
  static std::shared_ptr<const SceneLoad> StartLoad(const void* entry, const std::string& requested);
};
