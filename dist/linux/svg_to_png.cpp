// svg_to_png IN.svg SIZE OUT.png: rasterises the game's art with the same SVG loader the game
// draws it with, so the desktop icons look like the window's. A build-time tool, never installed.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: svg_to_png IN.svg SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size <= 0 || size > 4096) {
    std::fprintf(stderr, "svg_to_png: size must be 1 to 4096, not '%s'\n", argv[2]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "svg_to_png: cannot read %s\n", argv[1]);
    return 1;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* image = rw ? IMG_LoadSizedSVG_RW(rw, size, size) : nullptr;
  if (rw) SDL_RWclose(rw);
  if (!image) {
    std::fprintf(stderr, "svg_to_png: %s is not an SVG image: %s\n", argv[1], IMG_GetError());
    return 1;
  }
  const bool saved = IMG_SavePNG(image, argv[3]) == 0;
  SDL_FreeSurface(image);
  if (!saved) {
    std::fprintf(stderr, "svg_to_png: cannot write %s: %s\n", argv[3], IMG_GetError());
    return 1;
  }
  return 0;
}
