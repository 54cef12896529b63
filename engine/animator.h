// Animator: the animation state of an object as a model. Game code sets named parameters and a
// playback speed; visual components read them (and PlayTime) to choose poses. Clips carry only
// a name and a length, which effects use to time themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"

class Animator : public Component {
 public:
  // Absent parameters read as false / 0. Setting an existing parameter does not allocate.
  void SetBool(std::string_view name, bool v);
  bool GetBool(std::string_view name) const;
  void SetInt(std::string_view name, int v);
  int GetInt(std::string_view name) const;
  void SetFloat(std::string_view name, float v);
  float GetFloat(std::string_view name) const;

  float speed = 1;  // playback speed

  struct Clip {
    std::string name;
    float length = 0;
  };
  std::vector<Clip> clips;  // set by recipes
  void AddClip(std::string name, float lengthSeconds);

  // Created (its object went live and active) and holding at least one clip.
  bool IsInitialized() const;
  // Length of the first clip with exactly that name, or 0.
  float ClipLength(std::string_view name) const;
  // Seconds of scaled time, times `speed`, since it was last enabled: the visuals' pose clock.
  float PlayTime() const { return playTime_; }

  void OnCreate() override;
  void OnEnable() override;
  void OnFrame() override;

 private:
  template <class T>
  struct Param {
    std::string name;
    T value;
  };
  template <class T>
  static void Set(std::vector<Param<T>>& params, std::string_view name, T v);
  template <class T>
  static T Get(const std::vector<Param<T>>& params, std::string_view name);

  std::vector<Param<bool>> bools_;
  std::vector<Param<int>> ints_;
  std::vector<Param<float>> floats_;
  bool created_ = false;
  float playTime_ = 0;
};
