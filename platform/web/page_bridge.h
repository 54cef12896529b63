// PageBridge: what the game and the page (platform/web/page) tell each other. The page calls
// the exported rockfall_* functions (saving before the tab closes, read-outs for the browser
// test); the game calls into the page's Module hooks (the first frame drawn, the run's end, a
// best run to show in a new tab).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class InputMapper;

// Frame figures of a run in the page, since the last reset: the cost of each frame (the engine
// frame, drawing and present) and the gaps between the browser's calls that ran one.
struct FrameStats {
  int64_t frames = 0;
  double costSumMs = 0, costMaxMs = 0;
  double gapMaxMs = 0;  // longest time between two frames
  int64_t costsOver50Ms = 0, gapsOver50Ms = 0;
  double lastStartMs = 0;

  void Add(double costMs, double startMs);
  void Reset() { *this = FrameStats{}; }
};

// The run's figures (platform/web/web_app.cpp).
FrameStats& BrowserFrameStats();

namespace PageBridge {

// What the page's status says of the game. The app reads it from the game; the platform keeps
// no game object of its own.
struct GameStatus {
  int state = -1;  // GameState as a number; -1 with no game manager
  int64_t gems = 0;
  int64_t best = 0;
};

// How the status reads the game (the app sets it before the run starts).
void SetGameStatus(std::function<GameStatus()> read);
// What the page's flush writes besides the preferences (the app sets it: the local game
// service's files, which wait a second after a change).
void SetFlush(std::function<void()> flush);

// The run is on the canvas; `input` maps reference points to page points for read-outs.
void Started(const InputMapper* input);
// After each browser call that may have run frames: the first frame tells the page to take
// its loading screen away.
void AfterFrames(int64_t framesDrawn);
// The run ended with this exit code.
void Ended(int code);
// The best-run watcher: the page opens the recording at `path` in a new tab of the same page
// (?replay=), which plays it back. False when the page cannot (a blocked pop-up).
bool WatchReplay(const std::string& path);

}  // namespace PageBridge
