#include "platform/web/web_app.h"

#include <SDL2/SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "engine/audio.h"
#include "engine/core.h"
#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "game/services/best_run_replay.h"
#include "platform/openal/openal_device.h"
#include "platform/sdl/desktop_platform.h"
#include "platform/sdl/frame_pacer.h"
#include "platform/web/page_bridge.h"

namespace {

// Everything a run in the page keeps between the browser's animation frames.
struct BrowserRun {
  DesktopPlatform platform;
  OpenAlDevice audio;
  DesktopOptions options;
  int64_t frames = 0;  // > 0: stop after this many
  std::function<int(int)> finish;
  double due = 0;        // ms: when the next frame is due (the browser's clock)
  float nextDt = -1;     // a watched replay's next recorded frame time, once read
  bool ended = false;
  FrameStats stats;
};

BrowserRun* gRun = nullptr;

void End(BrowserRun& run, int code) {
  if (run.ended) return;
  run.ended = true;
  emscripten_cancel_main_loop();
  Log::Info("rockfall: ran {} frames in the page", run.platform.FramesRun());
  BestRunReplay::SetWatcher(nullptr);
  InstallFocusHandlers(nullptr);  // they hold the sound device
  const int rc = run.finish ? run.finish(code) : code;
  PageBridge::Ended(rc);
}

// One frame of the game, when one is due. The frame time is the real time since the last
// one, snapped to the period like the desktop's (or the recorded one, watching a replay).
bool RunDueFrame(BrowserRun& run, double now) {
  DesktopPlatform& p = run.platform;
  const bool fastForward = p.FramesRun() < run.options.fastForwardFrames;
  const int fps = std::max(1, Time::TargetFrameRate());
  const double period = 1000.0 / fps;
  float dt = 0;
  if (p.frameTime) {
    if (run.nextDt < 0) run.nextDt = p.frameTime();
    const double wanted = fastForward ? 0.0 : run.nextDt * 1000.0;
    if (now + FramePacer::kSnap * period < run.due + wanted) return false;
    dt = run.nextDt;
    run.nextDt = -1;
    run.due = std::max(run.due + wanted, now - period);
  } else {
    // The browser calls at its display's rate; a frame runs once its period is (nearly) over,
    // and the deadline moves by whole periods, so 30 fps on a 60 Hz display is every other
    // call. One that fell far behind (a hidden tab) starts afresh.
    if (now + FramePacer::kSnap * period < run.due) return false;
    run.due = now - run.due > 4 * period ? now + period : run.due + period;
  }
  if (!p.BeginFrame()) {
    End(run, 0);
    return false;
  }
  if (!p.frameTime) dt = p.Pacer().Tick(fps);
  const double start = emscripten_get_now();
  p.EndFrame(dt);
  run.stats.Add(emscripten_get_now() - start, now);
  if (run.frames > 0 && p.FramesRun() >= run.frames) {
    End(run, 0);
    return false;
  }
  return true;
}

void OnAnimationFrame() {
  BrowserRun& run = *gRun;
  if (run.ended) return;
  const double now = emscripten_get_now();
  if (run.due == 0) run.due = now;
  // A fast-forward (to a best run's start) runs frames back to back, a slice per call.
  const double sliceEnd = now + 12.0;
  while (RunDueFrame(run, now) && run.platform.FramesRun() < run.options.fastForwardFrames &&
         emscripten_get_now() < sliceEnd) {
  }
  PageBridge::AfterFrames(run.platform.FramesDrawn());
}

}  // namespace

int RunInBrowser(const DesktopOptions& options, int64_t frames, const std::string& dataDir,
                 std::function<int(int)> finish) {
  // Each finger is a pointer of its own (every finger's tap is a tap), so SDL's copy of the
  // first finger as the mouse would tap twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");

  static std::unique_ptr<BrowserRun> run;
  run = std::make_unique<BrowserRun>();
  gRun = run.get();
  run->options = options;
  run->frames = frames;
  run->finish = std::move(finish);
  DesktopPlatform& platform = run->platform;
  std::string error;
  if (!platform.Open(options, &error)) {
    Log::Error("rockfall: {}", error);
    return 2;
  }
  platform.screenshotDir = dataDir + "/screenshots";
  platform.Input().fingersAsPointers = true;
  platform.stopRequested = options.stopRequested;
  if (options.replayFrameTime) {
    platform.frameTime = options.replayFrameTime;
    platform.watching = true;
    platform.watchCaption = options.watchCaption;
    platform.fastForwardFrames = options.fastForwardFrames;
  } else {
    BestRunReplay::SetWatcher(PageBridge::WatchReplay);
  }

  Audio::SetMasterMute(options.mute || Audio::MasterMuted());
  OpenAlDevice& audio = run->audio;
  // Muted for the whole session: no device is opened (nor its errors printed where none is).
  if (!Audio::MasterMuted())
    audio.Open(options.audioDevice);
  else
    Log::Info("Audio: muted; no sound device is opened");
  platform.afterFrame = [r = run.get()] {
    if (r->options.afterFrame) r->options.afterFrame();
    if (r->platform.FramesRun() > r->options.fastForwardFrames) r->audio.Update();
  };
  InstallFocusHandlers(&audio);
  PageBridge::Started(&platform.Input());

  // requestAnimationFrame; the simulated infinite loop leaves the caller's frame (and so its
  // locals, which `finish` uses) in place.
  emscripten_set_main_loop(OnAnimationFrame, 0, 1);
  return 0;  // not reached
}

FrameStats& BrowserFrameStats() {
  static FrameStats none;
  return gRun ? gRun->stats : none;
}
