// A preloaded library for bench/window/figures.py: notes when each frame of the game starts
// (the first SDL_PollEvent after one that found the queue empty) and when each present happens,
// and writes both to $ROCKFALL_PROBE_OUT at exit. It only watches SDL calls, so the same probe
// measures any build of the game, older ones included.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" {
union SDL_Event;
struct SDL_Renderer;
int SDL_PollEvent(SDL_Event* e);
void SDL_RenderPresent(SDL_Renderer* r);
}

namespace {

constexpr int kMax = 1 << 20;
double gStarts[kMax], gPresents[kMax];
int gStartCount = 0, gPresentCount = 0;
bool gQueueWasEmpty = true;
double gLoaded = 0;

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void Loaded() { gLoaded = Now(); }

__attribute__((destructor)) void Done() {
  const char* path = std::getenv("ROCKFALL_PROBE_OUT");
  if (!path) return;
  FILE* f = std::fopen(path, "w");
  if (!f) return;
  std::fprintf(f, "loaded %.6f\n", gLoaded);
  for (int i = 0; i < gStartCount; ++i) std::fprintf(f, "frame %.6f\n", gStarts[i]);
  for (int i = 0; i < gPresentCount; ++i) std::fprintf(f, "present %.6f\n", gPresents[i]);
  std::fclose(f);
}

}  // namespace

extern "C" int SDL_PollEvent(SDL_Event* e) {
  static const auto real = Real<int (*)(SDL_Event*)>("SDL_PollEvent");
  if (gQueueWasEmpty && gStartCount < kMax) gStarts[gStartCount++] = Now();
  const int got = real(e);
  gQueueWasEmpty = got == 0;
  return got;
}

extern "C" void SDL_RenderPresent(SDL_Renderer* r) {
  static const auto real = Real<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
  if (gPresentCount < kMax) gPresents[gPresentCount++] = Now();
  real(r);
}
