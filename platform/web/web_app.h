// The browser's entry point: the desktop window's code (platform/sdl) on a canvas, its frames
// driven by the browser (requestAnimationFrame) instead of a loop that waits. The caller has
// done what it does before RunDesktop (content, boot scene, preferences, seed).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/sdl/desktop_app.h"

// Starts the game on the page's canvas and hands the frames to the browser. Returns to the
// caller only when the game cannot start (the exit code); otherwise the caller's frame is left
// in place (emscripten's simulated infinite loop: its locals stay valid) and `finish` runs with
// the exit code once the run ends (the game quit, `frames` ran, a watched replay ended).
int RunInBrowser(const DesktopOptions& options, int64_t frames, const std::string& dataDir,
                 std::function<int(int)> finish);
