// DataNotice: the start menu's short word about the player's files: what was damaged and where
// its copy is kept, what could not be read and is left alone, a data directory that cannot be
// used. It shows the notices DataFile collected, new ones as they come (the game service reads
// its files at sign-in), and marks them shown once the player has had time to read them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core.h"

class Label;

class DataNotice : public Component {
 public:
  SceneObject* panel = nullptr;  // switched on while there is something to say
  std::vector<Label*> lines;     // the panel's lines, top to bottom
  // A notice counts as read after this long on screen; the start menu a restart passes
  // through in one frame shows nothing for good.
  float readSeconds = 2;
  // Longer notices are broken after their first ": ".
  size_t maxLineChars = 84;
  // With a line height, the panel's height follows the lines in use (padding plus a line
  // each), so one short notice does not sit in a box made for all of them.
  float lineHeight = 0;
  float panelPadding = 0;

  void OnStart() override;
  void OnFrame() override;
  void OnDisable() override;

  // The lines `notices` take on `lineCount` lines of `maxChars`: each notice one line, or two
  // broken after its first ": "; what does not fit is counted on the last line.
  static std::vector<std::string> Layout(const std::vector<std::string>& notices,
                                         size_t lineCount, size_t maxChars);

 private:
  void Show(bool on);
  size_t seen_ = 0;      // NoticeCount() when the lines were last made
  size_t showing_ = 0;   // the notices up to this one are on screen
  float shownFor_ = 0;   // real seconds they have been
};
