// DesktopPlatform: the game in a window. Each frame: window and input events, one engine
// frame with the real frame time (snapped, see FramePacer), the after-frame hook (the sound
// mirror, the session recorder), the drawing, the present, and the wait for the next frame at
// the target rate. Watching a replay, the frame times come from the recording and each is
// waited out before its frame, and live input does not reach the game. The window is resizable, F11
// toggles full screen, the view keeps 16:9 with bars, and on high-DPI displays it draws at the
// drawable's full resolution.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/desktop_app.h"
#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/frame_renderer.h"
#include "platform/sdl/input_mapper.h"

class DesktopPlatform {
 public:
  DesktopPlatform() = default;
  ~DesktopPlatform();
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;

  // Opens the window and its renderer (accelerated when there is one, else software). False
  // with `error` set when there is no display.
  bool Open(const DesktopOptions& options, std::string* error);

  // Runs frames until the window closes or the game quits, or `frames` of them when > 0.
  // Returns the number of frames run.
  int64_t Run(int64_t frames);

  // After every engine frame, before drawing.
  std::function<void()> afterFrame;
  // When set, each frame's time (a replay's recorded one; a test's) instead of the clock's.
  std::function<float()> frameTime;
  // With frameTime: wait each frame's time out in real time before the frame (watching); false
  // runs the frames back to back (tests).
  bool waitFrameTime = true;
  // Watching: live input does not reach the game; Esc or closing the window stops. No button
  // is drawn (none would act) and `watchCaption` says what is shown.
  bool watching = false;
  std::string watchCaption = "REPLAY";
  // The first frames run with no drawing and no waiting (to where a best run starts).
  int64_t fastForwardFrames = 0;
  // Frames run so far, over every Run.
  int64_t FramesRun() const { return framesRun_; }
  // Frames shown (past the fast-forward), and of them those presented: a frame like the last
  // one presented is not drawn again.
  int64_t FramesDrawn() const { return framesDrawn_; }
  int64_t FramesPresented() const { return framesPresented_; }
  // Asked before every frame; true ends the run.
  std::function<bool()> stopRequested;
  // Where F12 saves its screenshots ("": nowhere, the session keeps no data).
  std::string screenshotDir;
  // Between frames, after the frame's present and before the wait for the next one (the
  // best-run viewer's frames run there).
  std::function<void()> betweenFrames;
  // Asked for every event this window's loop takes from SDL: true when another window's
  // owner took it (SDL has one queue for all the windows of the process).
  std::function<bool(const SDL_Event&)> routeEvent;
  // A window whose events another loop takes from SDL: it handles those given with
  // QueueEvent instead of polling (polling would steal the other window's input).
  bool pollsEvents = true;
  void QueueEvent(const SDL_Event& e) { queued_.push_back(e); }
  // The id SDL gives this window's events (0 before Open).
  Uint32 WindowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }
  // The window an event names (0: none, as a controller's or the quit event).
  static Uint32 EventWindow(const SDL_Event& e);

  // One frame in two halves, for a host that paces the frames itself (the browser's): first
  // the window and input events (false: stop, the window closed or the game quit), then the
  // engine frame of `dt` seconds, the after-frame hook, the drawing and the present (none
  // during the fast-forward, none when the frame would draw what the last one did; true: it
  // presented). Run is these two with the pacing between.
  bool BeginFrame();
  bool EndFrame(float dt);
  FramePacer& Pacer() { return pacer_; }

  // Saves what the window shows now as a PNG at `path` (replacing it), or under a new name in
  // screenshotDir.
  bool SaveScreenshot(const std::string& path);
  void SaveScreenshotInDataDir();
  void ToggleFullscreen();

  InputMapper& Input() { return input_; }
  SDL_Window* Window() const { return window_; }
  const char* RendererName() const;

 private:
  void PollEvents(bool& quit);
  void HandleEvent(const SDL_Event& e, bool& quit);
  void UpdateMapping();
  void UpdateVsync(int targetFps);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<FrameRenderer> frame_;
  InputMapper input_;
  FramePacer pacer_;
  bool vsync_ = false;
  int vsyncTarget_ = -1;
  bool screenshotAsked_ = false;
  int64_t framesRun_ = 0;
  int64_t framesDrawn_ = 0;
  int64_t framesPresented_ = 0;
  std::vector<SDL_Event> queued_;
};
