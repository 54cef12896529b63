#include "platform/web/page_bridge.h"

#include <emscripten.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/core.h"
#include "engine/local_prefs.h"
#include "engine/ui.h"
#include "engine/app_focus.h"
#include "platform/sdl/input_mapper.h"

// The page's side (platform/web/page_bridge.js).
extern "C" {
void rockfall_page_ready();
void rockfall_page_ended(int code);
int rockfall_page_watch_replay(const char* path);
}

namespace {

const InputMapper* gInput = nullptr;
bool gReadyTold = false;
bool gCovered = false, gBlurred = false;
std::function<PageBridge::GameStatus()> gReadStatus;
std::function<void()> gFlush;

void ApplyPageFocus() {
  if (gCovered || gBlurred)
    AppFocus::Lost();
  else
    AppFocus::Gained();
}

// The returned text lives until the next call (the page copies it at once).
const char* Keep(const nlohmann::json& j) {
  static std::string text;
  text = j.dump();
  return text.c_str();
}

}  // namespace

void FrameStats::Add(double costMs, double startMs) {
  if (frames > 0) {
    gapMaxMs = std::max(gapMaxMs, startMs - lastStartMs);
    if (startMs - lastStartMs > 50) ++gapsOver50Ms;
  }
  lastStartMs = startMs;
  ++frames;
  costSumMs += costMs;
  costMaxMs = std::max(costMaxMs, costMs);
  if (costMs > 50) ++costsOver50Ms;
}

void PageBridge::SetGameStatus(std::function<GameStatus()> read) { gReadStatus = std::move(read); }

void PageBridge::SetFlush(std::function<void()> flush) { gFlush = std::move(flush); }

void PageBridge::Started(const InputMapper* input) { gInput = input; }

void PageBridge::AfterFrames(int64_t framesDrawn) {
  if (gReadyTold || framesDrawn == 0) return;
  gReadyTold = true;
  rockfall_page_ready();
}

void PageBridge::Ended(int code) { rockfall_page_ended(code); }

bool PageBridge::WatchReplay(const std::string& path) {
  return rockfall_page_watch_replay(path.c_str()) != 0;
}

// --- called by the page ---------------------------------------------------------------------

extern "C" {

// Writes the preferences and the local services' files now (the page is being hidden or
// closed); the file system's sync to IndexedDB follows the write.
EMSCRIPTEN_KEEPALIVE int rockfall_flush() {
  if (gFlush) gFlush();
  return LocalPrefs::Flush() ? 1 : 0;
}

// What the game is doing, as JSON: the scene, the game state, the wallet, the frame figures.
EMSCRIPTEN_KEEPALIVE const char* rockfall_status() {
  const FrameStats& stats = BrowserFrameStats();
  const PageBridge::GameStatus game = gReadStatus ? gReadStatus() : PageBridge::GameStatus{};
  return Keep({
      {"frame", Time::Frame()},
      {"scene", Engine::ActiveScene().Name()},
      {"state", game.state},
      {"gems", game.gems},
      {"best", game.best},
      {"timeScale", Time::Scale()},
      {"targetFps", Time::TargetFrameRate()},
      {"frames", stats.frames},
      {"frameCostMeanMs", stats.frames ? stats.costSumMs / static_cast<double>(stats.frames) : 0},
      {"frameCostMaxMs", stats.costMaxMs},
      {"frameGapMaxMs", stats.gapMaxMs},
      {"frameCostsOver50Ms", stats.costsOver50Ms},
      {"frameGapsOver50Ms", stats.gapsOver50Ms},
  });
}

// The page covers the game (the "turn your phone" overlay) or uncovers it, the window loses
// the focus or gets it back: to the game, the app goes to the background while either holds,
// as when the tab is hidden. (SDL drops the window's first blur: it never saw the focus come,
// as the page had it before SDL listened.)
EMSCRIPTEN_KEEPALIVE void rockfall_page_covered(int covered) {
  gCovered = covered != 0;
  ApplyPageFocus();
}

EMSCRIPTEN_KEEPALIVE void rockfall_page_focused(int focused) {
  gBlurred = focused == 0;
  ApplyPageFocus();
}

// Starts the frame figures afresh (the test does, once the menu is up).
EMSCRIPTEN_KEEPALIVE void rockfall_reset_stats() { BrowserFrameStats().Reset(); }

// Where a pointer must go, in page points from the canvas's corner, to press the active button
// named `name`: {"x":..,"y":..}, or {} when there is none.
EMSCRIPTEN_KEEPALIVE const char* rockfall_button(const char* name) {
  SceneObject* obj = Scene::FindByName(name, false);
  const UiRect* rect = obj && obj->IsActive() ? obj->GetComponent<UiRect>() : nullptr;
  if (!rect || !gInput) return Keep(nlohmann::json::object());
  const Vec2 p = gInput->ToPoints(rect->ScreenRect().Center());
  return Keep({{"x", p.x}, {"y", p.y}});
}

}  // extern "C"
