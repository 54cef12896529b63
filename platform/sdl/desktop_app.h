// The desktop app's entry points: the window with sound, or a headless run that ends with a
// software-rendered screenshot. The caller has registered the content, loaded the boot scene,
// opened the preferences and seeded the random generator; these only run frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace CLI {
class App;
}
class WatchedRun;

struct DesktopOptions {
  int width = 1280, height = 720;  // window size in points; also the screenshot size
  bool fullscreen = false;
  // "software", "accelerated", or "" to choose by the machine (software on a software GL).
  std::string renderer;
  std::string screenshot;  // a PNG written after the last frame ("" for none)
  bool mute = false;
  std::string audioDevice;  // OpenAL output name, "" for the default
  // Asked before every frame; true ends the run (the app's SIGINT/SIGTERM flag).
  std::function<bool()> stopRequested;
  // After every frame, between frames (the session recorder).
  std::function<void()> afterFrame;
  // Watching a recording: each frame's recorded time, waited out in real time before the frame.
  // Live input then does not reach the game (Esc or closing the window stops watching), and no
  // best run is offered for watching.
  std::function<float()> replayFrameTime;
  // The first frames of the replay run with no drawing and no waiting (to a best run's start).
  int64_t fastForwardFrames = 0;
  // Watching: the banner that says what is shown.
  std::string watchCaption = "REPLAY";
  // How the app sets up a best run for watching beside the game (see WatchOpener); unset, no
  // best run is offered.
  std::function<std::unique_ptr<WatchedRun>(const std::string& path)> openWatched;
};

// A recorded run set up for watching, by the app, in the world current when it was opened (a
// world of its own): its window's options (the recorded frame times, the fast-forward, the
// caption) and its frame count. Finished and destroyed with that world current, before it.
class WatchedRun {
 public:
  virtual ~WatchedRun() = default;
  // After its last frame shown (or when watching stopped): what a replay says at its end.
  virtual void Finish() = 0;
  DesktopOptions options;
  int64_t frames = 0;
};
// Sets the run at `path` up in the current world; null (the reason logged) when it cannot be
// shown.
using WatchOpener = std::function<std::unique_ptr<WatchedRun>(const std::string& path)>;

// The largest window (and screenshot) side --window takes: beyond an 8K screen, and a frame
// the software renderer can still hold (256 MiB at the cap).
inline constexpr int kMaxWindowSide = 8192;

// --window WxH, --fullscreen, --renderer, --screenshot FILE and --mute (unless the app already has a
// --mute of its own; then copy its value into options.mute).
void AddDesktopOptions(CLI::App& app, DesktopOptions& options);

// Opens the window (and the sound device) and runs until the player quits, or for `frames`
// frames when frames > 0. F12 saves a screenshot into <dataDir>/screenshots. With no display:
// an error that names --headless, and exit code 2. Unless it is watching a replay, the game-over
// panel's best run plays in a second window of the same loop, in a world of its own (RunViewer,
// set up by options.openWatched). Returns the process exit code.
int RunDesktop(const DesktopOptions& options, int64_t frames, const std::string& dataDir);

// Runs `frames` frames headless (fixed frame time, no sound device), then draws the last one
// with SDL's software renderer into options.width x options.height and writes it to
// options.screenshot. Needs no display. Returns the process exit code.
int RunHeadlessWithScreenshot(const DesktopOptions& options, int frames);

// Shows `text` in a message box with `title`, for a player who started the game from a
// launcher and sees no terminal. Does nothing when there is no display.
void ShowErrorBox(const std::string& title, const std::string& text);

// Installs the app's reactions to going to the background, after the game's own (a run
// pauses): the preferences are written, and the music of `music` (may be null) is muted until
// the app comes back. They run as external events (see AppFocus), so a headless replay of a
// window session installs them too.
class OpenAlDevice;
void InstallFocusHandlers(OpenAlDevice* music);
