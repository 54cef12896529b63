// RunViewer: a recorded run (the best one) playing in a second window beside the game's, in
// the same process and the same loop, in a world of its own. The game's loop steps it between
// its own frames on the main thread: the viewer's world is current only while its frames run,
// its window gets the events SDL gives for it, and no sound device plays it. The fast-forward
// to where the run starts goes in slices of a few milliseconds, so the game's window never
// stops; then each recorded frame runs once its recorded time has passed. The viewer ends when
// its window closes (or Esc), when its recording ends, or when the game ends; its world is
// destroyed then, and the game goes on as it was.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/sdl/desktop_app.h"

class DesktopPlatform;
class World;

class RunViewer {
 public:
  explicit RunViewer(WatchOpener open);
  ~RunViewer();
  RunViewer(const RunViewer&) = delete;
  RunViewer& operator=(const RunViewer&) = delete;

  // Asks for `path` to be shown from the next step on (the game asks in the middle of its
  // frame, in its own world). False while one is showing, or when this host cannot show one.
  bool Watch(const std::string& path);
  // Between the game's frames: opens the one asked for, runs the frames that are due, closes
  // one that has ended.
  void Step();
  // Takes an event of the viewer's window (true), to be handled at its next step.
  bool Take(const SDL_Event& e);
  // Ends the one showing (the game ends): its world is destroyed.
  void Close();
  bool Showing() const { return static_cast<bool>(shown_); }
  // The world of the one showing (tests).
  World* ShownWorld() const;
  // Frames the one showing has run (tests).
  int64_t FramesRun() const;

  // The longest a step's fast-forward runs, in seconds.
  double sliceSeconds = 0.008;
  // When set, the viewer's clock (seconds, tests); else the real one.
  std::function<double()> clock;

 private:
  struct Shown;
  void Open(const std::string& path);

  WatchOpener open_;
  std::string pending_;
  std::unique_ptr<Shown> shown_;
};
