// PNG files written through DataFile: encoded in memory, then written whole and atomically,
// never through a symlink (screenshots, F12 and --screenshot).
#pragma once

#include <string>

struct SDL_Surface;

// Replaces `path` with `surface` as a PNG. False with `error` (naming the file) otherwise.
bool WritePng(SDL_Surface* surface, const std::string& path, std::string& error);

// Writes `surface` as a new PNG in `dir` named <stem>.png, or <stem>-2.png and on when that is
// taken; never replaces a file. The path written, or "" with `error`.
std::string WriteNewPng(SDL_Surface* surface, const std::string& dir, const std::string& stem,
                        std::string& error);
