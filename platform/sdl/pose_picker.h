// PosePicker: which art a character's sprite shows this frame. The content gives a character
// one picture; its poses are art files beside it, picked from the object's Animator:
//   <picture>_dead   while "isDead"
//   <picture>_throw  while "isThrowing", and for a moment after the object's Player let go of
//                    its item alive (the game sets and clears "isThrowing" in one step)
//   <picture>_run1 / <picture>_run2   alternating while "isRunning", half a "run" clip each
//                    (0.25 s without one), on the Animator's PlayTime (so a boost runs faster)
// A pose whose file is missing falls back to the picture itself.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class Animator;
class ArtLibrary;
class Player;
struct Picture;

class PosePicker {
 public:
  explicit PosePicker(ArtLibrary& art) : art_(art) {}

  // The art name to draw for `picture` on an object with `anim` (and maybe a Player).
  const std::string& Pick(const Picture& picture, const Animator& anim, const Player* player,
                          double realNow);
  // Forgets characters that were not drawn this frame.
  void EndFrame();

  static constexpr float kThrowPoseSeconds = 0.3f;

 private:
  struct Poses {
    bool checked = false;
    std::string dead, thrown, run1, run2;  // "" when the file is missing
  };
  struct Holder {
    bool wasHolding = false;
    double throwUntil = -1;
    bool seen = false;
  };
  Poses& PosesOf(const Picture& picture);

  ArtLibrary& art_;
  std::unordered_map<const Picture*, Poses> poses_;
  std::unordered_map<const Player*, Holder> holders_;
};
