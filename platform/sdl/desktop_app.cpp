#include "platform/sdl/desktop_app.h"

#include <SDL2/SDL.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <vector>

#include "engine/app_focus.h"
#include "engine/audio.h"
#include "engine/core.h"
#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "game/services/best_run_replay.h"
#include "platform/headless/headless_platform.h"
#include "platform/openal/openal_device.h"
#include "platform/sdl/desktop_platform.h"
#include "platform/sdl/run_viewer.h"
#include "platform/sdl/software_frame.h"

void AddDesktopOptions(CLI::App& app, DesktopOptions& options) {
  app.add_option_function<std::string>(
         "--window",
         [&options](const std::string& v) {
           std::smatch m;
           static const std::regex size(R"((\d{2,5})[xX](\d{2,5}))");
           if (!std::regex_match(v, m, size))
             throw CLI::ValidationError("--window", "expects WIDTHxHEIGHT, e.g. 1280x720");
           options.width = std::stoi(m[1]);
           options.height = std::stoi(m[2]);
           if (options.width > kMaxWindowSide || options.height > kMaxWindowSide)
             throw CLI::ValidationError(
                 "--window", v + " is larger than the game draws: at most " +
                                 std::to_string(kMaxWindowSide) + "x" +
                                 std::to_string(kMaxWindowSide));
         },
         "Window size in points, WIDTHxHEIGHT (default 1280x720; also the screenshot size)")
      ->type_name("WxH");
  app.add_flag("--fullscreen", options.fullscreen, "Start in full screen (F11 toggles)");
  app.add_option("--renderer", options.renderer,
                 "How the window draws: software or accelerated (default: software when the "
                 "machine's OpenGL is itself a software rasteriser, else accelerated)")
      ->check(CLI::IsMember({"software", "accelerated"}));
  app.add_option("--screenshot", options.screenshot,
                 "Write the last frame as a PNG (with --headless: drawn by the software "
                 "renderer, no display needed)")
      ->type_name("FILE.png");
  if (!app.get_option_no_throw("--mute")) app.add_flag("--mute", options.mute, "No sound");
}

void InstallFocusHandlers(OpenAlDevice* music) {
  AppFocus::Install();
  // The game's own reactions (a run pauses) listen to AppFocus; these are the app's.
  AppFocus::onFocusLost = [music] {
    if (music) music->SetMusicMuted(true);
    LocalPrefs::Flush();
  };
  AppFocus::onFocusGained = [music] {
    if (music) music->SetMusicMuted(false);
  };
}

int RunDesktop(const DesktopOptions& options, int64_t frames, const std::string& dataDir) {
  DesktopPlatform platform;
  std::string error;
  if (!platform.Open(options, &error)) {
    Log::Error("rockfall: {}", error);
    return 2;
  }
  if (!dataDir.empty())
    platform.screenshotDir = (std::filesystem::path(dataDir) / "screenshots").string();
  platform.stopRequested = options.stopRequested;
  const bool watching = static_cast<bool>(options.replayFrameTime);
  if (watching) {
    platform.frameTime = options.replayFrameTime;
    platform.watching = true;
    platform.watchCaption = options.watchCaption;
    // A second window beside the game's: its title says which one only shows a recording.
    SDL_SetWindowTitle(platform.Window(), ("Rockfall \u00b7 " + options.watchCaption).c_str());
    platform.fastForwardFrames = options.fastForwardFrames;
  }
  // The best run, beside the game, in the same loop.
  RunViewer viewer(watching ? WatchOpener() : options.openWatched);
  if (!watching && options.openWatched) {
    BestRunReplay::SetWatcher([&viewer](const std::string& path) { return viewer.Watch(path); });
    platform.routeEvent = [&viewer](const SDL_Event& e) { return viewer.Take(e); };
    platform.betweenFrames = [&viewer] { viewer.Step(); };
  }

  Audio::SetMasterMute(options.mute || Audio::MasterMuted());
  OpenAlDevice audio;
  // Muted for the whole session: no device is opened (nor its errors printed where none is).
  if (!Audio::MasterMuted())
    audio.Open(options.audioDevice);
  else
    Log::Info("Audio: muted; no sound device is opened");
  platform.afterFrame = [&audio, &options, frame = int64_t{0}]() mutable {
    if (options.afterFrame) options.afterFrame();
    // A fast-forward is silent: its sounds would all start and stop within moments.
    if (++frame > options.fastForwardFrames) audio.Update();
  };
  InstallFocusHandlers(&audio);

  const int64_t ran = platform.Run(frames);
  Log::Info("rockfall: ran {} frames in the window", ran);
  BestRunReplay::SetWatcher(nullptr);
  viewer.Close();  // the viewer is part of this game's session: it closes with the game
  // The hooks hold the sound device, which ends here.
  InstallFocusHandlers(nullptr);
  if (!options.screenshot.empty() && !platform.SaveScreenshot(options.screenshot)) return 1;
  return 0;
}

void ShowErrorBox(const std::string& title, const std::string& text) {
  // A driver that draws nowhere (tests) asks for no box: SDL would still put one on the
  // desktop's display, where it would wait for a click no one makes.
  if (const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
      driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
    Log::Info("rockfall: no message box (the {} video driver shows none)", driver);
    return;
  }
  // Without a display SDL fails at once; the log has said it already.
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) != 0)
    Log::Info("rockfall: no message box ({})", SDL_GetError());
}

int RunHeadlessWithScreenshot(const DesktopOptions& options, int frames) {
  if (frames <= 0) {
    Log::Error("rockfall: --screenshot with --headless needs --frames N (the frame to draw)");
    return 2;
  }
  // No display is needed: SDL's software renderer draws into a surface; the offscreen driver
  // keeps SDL from looking for one.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  HeadlessPlatform headless;
  headless.stopRequested = options.stopRequested;
  const int64_t ran = headless.Run(frames);
  int code = 0;
  {
    SoftwareFrame frame(options.width, options.height);
    if (!frame.Ok()) {
      Log::Error("rockfall: cannot draw the screenshot: {}", frame.Error());
      code = 1;
    } else {
      if (!frame.Render()) {
        Log::Error(
            "rockfall: frame {} is not drawn: a scene that has just gone live is still starting "
            "up; ask for a later frame",
            ran);
        code = 1;
      } else if (frame.SavePng(options.screenshot))
        Log::Info("rockfall: frame {} drawn to {}", ran, options.screenshot);
      else
        code = 1;
    }
  }
  if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return code;
}
