// ConsentForm: the stand-in consent SDK's dialog, drawn by the engine UI above the game (and
// below a full-screen ad): a short text with Accept and Decline.
#pragma once

#include <functional>

#include "engine/core.h"

class ConsentForm : public Component {
 public:
  static constexpr int kSortOrder = 900;

  static ConsentForm* Open(std::function<void(bool accepted)> onAnswer);

  // What the two buttons do.
  void Answer(bool accepted);
  // Takes the form away without an answer.
  void Dismiss();

 private:
  std::function<void(bool)> onAnswer_;
  bool answered_ = false;
};
