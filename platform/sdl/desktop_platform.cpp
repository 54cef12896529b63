#include "platform/sdl/desktop_platform.h"

#include <SDL2/SDL_image.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <ctime>
#include <filesystem>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/time.h"
#include "platform/sdl/png_file.h"

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;

// The game's icon (the one the desktop menu shows) as the window's, when its art is there.
void SetIcon(SDL_Window* window) {
  std::string svg;
  std::string error;
  if (Assets::ReadFile(Assets::Root() + "/art/app_icon.svg", svg, error) !=
      Assets::ReadStatus::Ok)
    return;
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  if (!rw) return;
  if (SDL_Surface* icon = IMG_LoadSizedSVG_RW(rw, 64, 64)) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
  SDL_RWclose(rw);
}

// A GPU's device node (a DRM render node, or NVIDIA's own): without one, OpenGL can only be a
// software rasteriser.
bool HasGpuDevice() {
#if !defined(__linux__) || defined(__ANDROID__)
  return true;  // no such check there: ask OpenGL
#endif
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
    if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
  return std::filesystem::exists("/dev/nvidiactl", ec);
}

// The name of the machine's OpenGL renderer, from a hidden window's context ("" when there
// is none). The GL library is unloaded again, so a software renderer does not keep it mapped.
std::string GlRendererName() {
  std::string name;
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) return name;
  if (SDL_GLContext gl = SDL_GL_CreateContext(w)) {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
      if (const unsigned char* s = get(kGlRenderer)) name = reinterpret_cast<const char*>(s);
    SDL_GL_DeleteContext(gl);
  }
  SDL_DestroyWindow(w);
  SDL_GL_UnloadLibrary();
  return name;
}

// Mesa's CPU rasterisers: drawing through them costs more than SDL's own software renderer,
// which also presents without a GL framebuffer.
bool IsSoftwareGl(const std::string& name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(SDL_tolower(static_cast<unsigned char>(c)));
  for (const char* cpu : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr"})
    if (lower.find(cpu) != std::string::npos) return true;
  return false;
}

}  // namespace

DesktopPlatform::~DesktopPlatform() {
  input_.ReleaseControllers();
  frame_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (window_ || renderer_) SDL_QuitSubSystem(kSubsystems);
}

bool DesktopPlatform::Open(const DesktopOptions& options, std::string* error) {
  const auto fail = [&](const std::string& what) {
    if (error)
      *error = what + ": " + SDL_GetError() +
               ". Is there a display? Run with --headless to play without a window "
               "(add --frames N --screenshot FILE.png to render a frame without one).";
    return false;
  };
  SDL_SetHint(SDL_HINT_APP_NAME, "Rockfall");
#if defined(__GLIBC__)
  // Rasters of art are megabytes each and come and go. Left alone, glibc raises its mmap
  // threshold to the size of the first one freed and keeps later ones in a heap it seldom
  // gives back; fixed, each goes back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  if (SDL_InitSubSystem(kSubsystems) != 0) return fail("cannot start the video system");
  // SDL falls back to a driver with no screen when there is no display; a window nobody sees
  // is not what a player asked for (asking for one by SDL_VIDEODRIVER is fine).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (!asked || !*asked) &&
      (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
       SDL_strcmp(driver, "evdev") == 0)) {
    SDL_QuitSubSystem(kSubsystems);
    SDL_SetError("no display found (SDL fell back to its '%s' video driver)", driver);
    return fail("cannot open a window");
  }
  bool software = options.renderer == "software";
  std::string why = "asked for";
  if (options.renderer.empty()) {
    if (!HasGpuDevice()) {
      // Loading the GL stack only to hear "llvmpipe" costs 150 ms and keeps 50 MB mapped.
      software = true;
      why = "no GPU device";
    } else {
      const std::string gl = GlRendererName();
      software = gl.empty() || IsSoftwareGl(gl);
      why = gl.empty() ? "no OpenGL" : software ? "OpenGL is " + gl + ", a software rasteriser"
                                                : "OpenGL on " + gl;
    }
  }
  // Without this SDL presents its software renderer's frames through a hidden GL texture.
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Rockfall", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             options.width, options.height, flags);
  if (!window_) {
    SDL_QuitSubSystem(kSubsystems);
    return fail("cannot open a window");
  }
  SDL_SetWindowMinimumSize(window_, 320, 180);
  SetIcon(window_);
  if (!software) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) return fail("cannot create a renderer");
  frame_ = std::make_unique<FrameRenderer>(renderer_);
  frame_->prewarm = true;
  Log::Info("rockfall: window {}x{} on the {} video driver, {} renderer ({})", options.width,
            options.height, SDL_GetCurrentVideoDriver(), RendererName(), why);
  return true;
}

const char* DesktopPlatform::RendererName() const {
  SDL_RendererInfo info;
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "?";
  return info.name;
}

void DesktopPlatform::UpdateMapping() {
  int pw = 0, ph = 0, ww = 0, wh = 0;
  SDL_GetRendererOutputSize(renderer_, &pw, &ph);
  SDL_GetWindowSize(window_, &ww, &wh);
  const ScreenMapping m = ScreenMapping::Letterbox(pw, ph);
  input_.SetMapping(m, ww > 0 ? static_cast<float>(pw) / ww : 1,
                    wh > 0 ? static_cast<float>(ph) / wh : 1);
}

void DesktopPlatform::UpdateVsync(int targetFps) {
  if (targetFps == vsyncTarget_) return;
  vsyncTarget_ = targetFps;
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  const int hz =
      SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 ? mode.refresh_rate : 0;
  const bool want = FramePacer::VsyncMatches(hz, targetFps);
  vsync_ = SDL_RenderSetVSync(renderer_, want ? 1 : 0) == 0 && want;
  Log::Info("rockfall: {} fps on a {} Hz display, paced by {}", targetFps, hz,
            vsync_ ? "vsync" : "waiting");
}

void DesktopPlatform::ToggleFullscreen() {
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

namespace {

// What the window shows now, or null with SDL's error set.
SDL_Surface* ReadWindow(SDL_Renderer* renderer) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (s && SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels,
                                s->pitch) != 0) {
    SDL_FreeSurface(s);
    return nullptr;
  }
  return s;
}

}  // namespace

bool DesktopPlatform::SaveScreenshot(const std::string& path) {
  SDL_Surface* s = ReadWindow(renderer_);
  std::string error = SDL_GetError();
  const bool ok = s && WritePng(s, path, error);
  if (s) SDL_FreeSurface(s);
  if (ok)
    Log::Info("rockfall: screenshot saved to {}", path);
  else
    Log::Error("rockfall: cannot save the screenshot {}: {}", path, error);
  return ok;
}

void DesktopPlatform::SaveScreenshotInDataDir() {
  if (screenshotDir.empty()) {
    Log::Error("rockfall: the screenshot is not saved: this session has no data directory");
    return;
  }
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "rockfall-%Y%m%d-%H%M%S", &tm);
  SDL_Surface* s = ReadWindow(renderer_);
  std::string error = SDL_GetError();
  const std::string path = s ? WriteNewPng(s, screenshotDir, stamp, error) : "";
  if (s) SDL_FreeSurface(s);
  if (!path.empty())
    Log::Info("rockfall: screenshot saved to {}", path);
  else
    Log::Error("rockfall: cannot save the screenshot: {}", error);
}

void DesktopPlatform::PollEvents(bool& quit) {
  if (!pollsEvents) {
    std::vector<SDL_Event> events;
    events.swap(queued_);
    for (const SDL_Event& e : events) HandleEvent(e, quit);
    return;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (routeEvent && routeEvent(e)) continue;
    HandleEvent(e, quit);
  }
}

Uint32 DesktopPlatform::EventWindow(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return e.key.windowID;
    case SDL_TEXTINPUT:
      return e.text.windowID;
    case SDL_TEXTEDITING:
      return e.edit.windowID;
    case SDL_MOUSEMOTION:
      return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return e.button.windowID;
    case SDL_MOUSEWHEEL:
      return e.wheel.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      return e.tfinger.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return e.drop.windowID;
    default:
      return 0;
  }
}

void DesktopPlatform::HandleEvent(const SDL_Event& e, bool& quit) {
  // Another window's (one closed a moment ago still sends its last focus change): not ours.
  if (const Uint32 id = EventWindow(e); id != 0 && id != WindowId()) return;
  // SDL_QUIT comes only when the last window closes: with a second one open, closing this
  // one says so in a window event of its own.
  if (e.type == SDL_QUIT ||
      (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
    quit = true;
    return;
  }
  if (watching && e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) {
    quit = true;
    return;
  }
  if (e.type == SDL_KEYDOWN && !e.key.repeat) {
    if (e.key.keysym.sym == SDLK_F11) {
      ToggleFullscreen();
      return;
    }
    if (e.key.keysym.sym == SDLK_F12) {
      screenshotAsked_ = true;
      return;
    }
  }
  // The window's pixels may be gone (uncovered, resized, shown again): draw the next frame.
  if (e.type == SDL_WINDOWEVENT && e.window.event != SDL_WINDOWEVENT_MOVED &&
      e.window.event != SDL_WINDOWEVENT_ENTER && e.window.event != SDL_WINDOWEVENT_LEAVE)
    frame_->Invalidate();
  // Watching, the recording is the only input (focus changes included).
  if (!watching) input_.Handle(e);
}

bool DesktopPlatform::BeginFrame() {
  if (Engine::QuitRequested() || (stopRequested && stopRequested())) return false;
  UpdateMapping();
  bool quit = false;
  PollEvents(quit);
  return !quit;
}

bool DesktopPlatform::EndFrame(float dt) {
  Engine::Frame(dt);
  ++framesRun_;
  if (afterFrame) afterFrame();
  if (framesRun_ <= fastForwardFrames) return false;
  UiRenderer& ui = frame_->Ui();
  ui.hideControls = watching;
  ui.showBadges = !input_.PlayingByTouch();
  if (watching && ui.caption != watchCaption) ui.caption = watchCaption;
  // A frame like the last one drawn is not drawn again: the window keeps showing that one,
  // and on a software renderer drawing and presenting are nearly all of a frame's cost.
  const bool drawn = frame_->Draw(/*onlyIfChanged=*/!screenshotAsked_);
  ++framesDrawn_;
  if (!drawn) return false;
  ++framesPresented_;
  if (screenshotAsked_) {
    screenshotAsked_ = false;
    SaveScreenshotInDataDir();
  }
  SDL_RenderPresent(renderer_);
  return true;
}

int64_t DesktopPlatform::Run(int64_t frames) {
  if (!renderer_) return 0;
  int64_t ran = 0;
  while (frames <= 0 || ran < frames) {
    if (!BeginFrame()) break;
    // Read every frame: the boot scene sets the target rate in its first frame.
    const int fps = Time::TargetFrameRate();
    const bool shown = framesRun_ >= fastForwardFrames;
    float dt = 0;
    if (frameTime) {
      dt = frameTime();
      if (framesRun_ == fastForwardFrames) pacer_.Restart();  // the real-time part starts now
      if (shown && waitFrameTime) pacer_.WaitFor(dt);
    } else {
      UpdateVsync(fps);
      dt = pacer_.Tick(fps);
    }
    const bool drawn = EndFrame(dt);
    ++ran;
    if (betweenFrames) betweenFrames();
    // Only a present waits for the display's refresh.
    if (shown && !frameTime) pacer_.Wait(fps, vsync_ && drawn);
  }
  return ran;
}
