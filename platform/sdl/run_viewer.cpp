#include "platform/sdl/run_viewer.h"

#include <algorithm>
#include <chrono>

#include "engine/core.h"
#include "engine/log.h"
#include "engine/time.h"
#include "engine/world.h"
#include "platform/sdl/desktop_platform.h"
#include "platform/sdl/frame_pacer.h"

struct RunViewer::Shown {
  // Made first, destroyed last: the run and the window are torn down with it current.
  std::unique_ptr<World> world;
  std::unique_ptr<WatchedRun> run;
  std::unique_ptr<DesktopPlatform> window;
  double due = -1;     // seconds: when the next frame is due
  float nextDt = -1;   // the next recorded frame time, once read
};


RunViewer::RunViewer(WatchOpener open) : open_(std::move(open)) {}

RunViewer::~RunViewer() { Close(); }

bool RunViewer::Watch(const std::string& path) {
  if (!open_) return false;
  if (shown_ || !pending_.empty()) {
    Log::Warning("rockfall: the best run is already showing");
    return false;
  }
  pending_ = path;
  return true;
}

World* RunViewer::ShownWorld() const { return shown_ ? shown_->world.get() : nullptr; }

int64_t RunViewer::FramesRun() const { return shown_ ? shown_->window->FramesRun() : 0; }

bool RunViewer::Take(const SDL_Event& e) {
  if (!shown_) return false;
  const Uint32 id = DesktopPlatform::EventWindow(e);
  if (id == 0 || id != shown_->window->WindowId()) return false;
  shown_->window->QueueEvent(e);
  return true;
}

void RunViewer::Open(const std::string& path) {
  const auto started = std::chrono::steady_clock::now();
  auto shown = std::make_unique<Shown>();
  shown->world = std::make_unique<World>();
  bool ok = false;
  {
    const WorldScope scope(*shown->world);
    shown->run = open_(path);
    if (shown->run) {
      DesktopOptions options = shown->run->options;
      // A window beside the game's, never over it.
      options.fullscreen = false;
      shown->window = std::make_unique<DesktopPlatform>();
      std::string error;
      if (shown->window->Open(options, &error)) {
        DesktopPlatform& w = *shown->window;
        w.pollsEvents = false;  // the game's loop takes them from SDL and hands these over
        w.frameTime = options.replayFrameTime;
        w.stopRequested = options.stopRequested;  // a run that parts from its recording ends
        w.watching = true;
        w.watchCaption = options.watchCaption;
        w.fastForwardFrames = options.fastForwardFrames;
        w.afterFrame = options.afterFrame;
        SDL_SetWindowTitle(w.Window(), ("Rockfall \u00b7 " + options.watchCaption).c_str());
        ok = true;
      } else {
        Log::Warning("rockfall: cannot open a window for the best run: {}", error);
      }
    }
    if (!ok) {
      shown->window.reset();
      shown->run.reset();
    }
  }
  if (!ok) {
    Log::Warning("rockfall: the best run {} cannot be shown", path);
    return;  // its world goes here
  }
  // Set up between two of the game's frames: the one hitch the game's window shows.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  Log::Info("rockfall: showing the best run {} beside the game (set up in {} ms)", path, ms);
  shown_ = std::move(shown);
}

void RunViewer::Close() {
  if (!shown_) return;
  {
    const WorldScope scope(*shown_->world);
    shown_->run->Finish();
    shown_->window.reset();
    shown_->run.reset();
  }
  shown_.reset();
  Log::Info("rockfall: the best run's window is closed");
}

void RunViewer::Step() {
  if (!pending_.empty()) {
    const std::string path = std::move(pending_);
    pending_.clear();
    Open(path);
  }
  if (!shown_) return;
  Shown& s = *shown_;
  DesktopPlatform& w = *s.window;
  bool ended = false;
  {
    const WorldScope scope(*s.world);
    const auto now = [&] { return clock ? clock() : w.Pacer().Now(); };
    if (!w.BeginFrame()) {
      ended = true;
    } else if (w.FramesRun() < w.fastForwardFrames) {
      // Back to back, up to a slice: the game's next frame must not wait for all of them.
      const double sliceEnd = now() + sliceSeconds;
      do w.EndFrame(w.frameTime());
      while (w.FramesRun() < w.fastForwardFrames && w.FramesRun() < s.run->frames &&
             now() < sliceEnd);
    } else {
      const double t = now();
      if (s.due < 0) s.due = t;  // the real-time part starts now
      const int fps = std::max(1, Time::TargetFrameRate());
      const double period = 1.0 / fps;
      // The recorded frames whose time has come; at most two in a step, so a viewer that fell
      // behind (a busy machine) slows down rather than holding the game up.
      for (int i = 0; i < 2 && w.FramesRun() < s.run->frames; ++i) {
        if (s.nextDt < 0) s.nextDt = w.frameTime();
        if (t + FramePacer::kSnap * period < s.due + s.nextDt) break;
        w.EndFrame(s.nextDt);
        s.due = std::max(s.due + s.nextDt, t - period);
        s.nextDt = -1;
      }
    }
    if (w.FramesRun() >= s.run->frames) ended = true;
  }
  if (ended) Close();
}
