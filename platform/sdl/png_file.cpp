/*
 * SDL_image encodes a surface into a string through a hand-made SDL stream, and only a complete
 * encoding is handed on to DataFile, so an encoder failure leaves the target file as it was.
 * Encode fills in the stream's callbacks, which find their buffer through the stream's own data
 * pointer. WritePng and WriteNewPng both run it before they write a file; they differ in how the
 * name is chosen and whether an existing file may be replaced.
 */
#include "platform/sdl/png_file.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/data_file.h"

namespace {

// An SDL stream that grows a string: SDL_image writes the PNG into it.
struct MemoryOut {
  std::string bytes;
  // May lie past the end after a seek; the next write's resize then fills the gap with zero bytes.
  size_t pos = 0;
};

MemoryOut& Out(SDL_RWops* rw) { return *static_cast<MemoryOut*>(rw->hidden.unknown.data1); }

Sint64 SizeOf(SDL_RWops* rw) { return static_cast<Sint64>(Out(rw).bytes.size()); }

Sint64 SeekTo(SDL_RWops* rw, Sint64 offset, int whence) {
  MemoryOut& m = Out(rw);
  const Sint64 base = whence == RW_SEEK_SET   ? 0
                      : whence == RW_SEEK_CUR ? static_cast<Sint64>(m.pos)
                                              : static_cast<Sint64>(m.bytes.size());
  // SDL_SetError returns -1, which is also how a stream's seek reports failure; pos stays put.
  if (base + offset < 0) return SDL_SetError("seek before the start");
  m.pos = static_cast<size_t>(base + offset);
  return static_cast<Sint64>(m.pos);
}

size_t ReadNothing(SDL_RWops*, void*, size_t, size_t) { return 0; }

size_t WriteBytes(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  MemoryOut& m = Out(rw);
  const size_t n = size * count;
  // Grows only as needed, so a write after a seek back overwrites in place: with 10 bytes, pos 8
  // and n 4, the string becomes 12 long.
  if (m.bytes.size() < m.pos + n) m.bytes.resize(m.pos + n);
  std::memcpy(m.bytes.data() + m.pos, data, n);
  m.pos += n;
  // SDL expects the number of objects written, not the number of bytes.
  return count;
}

int CloseNothing(SDL_RWops*) { return 0; }

bool Encode(SDL_Surface* surface, std::string& png, std::string& error) {
  MemoryOut out;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    error = SDL_GetError();
    return false;
  }
  rw->size = SizeOf;
  rw->seek = SeekTo;
  rw->read = ReadNothing;
  rw->write = WriteBytes;
  rw->close = CloseNothing;
  // The stream only points at the local buffer, so it must not outlive this call.
  rw->hidden.unknown.data1 = &out;
  // The 0 tells SDL_image not to close the stream; SDL_FreeRW below releases it, on success and
  // failure alike.
  const bool ok = IMG_SavePNG_RW(surface, rw, 0) == 0;
  SDL_FreeRW(rw);
  if (!ok) {
    error = std::string("cannot encode the PNG: ") + IMG_GetError();
    return false;
  }
  png = std::move(out.bytes);
  return true;
}

}  // namespace

bool WritePng(SDL_Surface* surface, const std::string& path, std::string& error) {
  std::string png;
  if (!Encode(surface, png, error)) {
    error = "cannot write " + path + ": " + error;
    return false;
  }
  // The folder a player names is made, as a file manager's "save as" would.
  std::error_code ec;
  // A bare file name has an empty parent and skips this. A failure lands in ec, and the result
  // returned is that of the write alone.
  if (const auto parent = std::filesystem::path(path).parent_path(); !parent.empty())
    std::filesystem::create_directories(parent, ec);
  const DataFile::WriteResult written = DataFile::Replace(path, png, 0644);
  if (!written) error = written.error;
  return written.ok;
}

std::string WriteNewPng(SDL_Surface* surface, const std::string& dir, const std::string& stem,
                        std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Makes one level only, so the parent of `dir` must exist already.
  fs::create_directory(dir, ec);
  // Into the directory itself, never through a link to somewhere else.
  if (!fs::is_directory(fs::symlink_status(dir, ec))) {
    error = "cannot save a screenshot: " + dir + " is not a directory";
    return "";
  }
  std::string png;
  if (!Encode(surface, png, error)) return "";
  // n = 1 tries stem.png, n = 2 stem-2.png. Only a taken name moves on to the next; another
  // failure ends the search with its own error.
  for (int n = 1; n <= 100; ++n) {
    const std::string path =
        (fs::path(dir) / (n == 1 ? stem + ".png" : stem + "-" + std::to_string(n) + ".png"))
            .string();
    const DataFile::WriteResult written = DataFile::CreateNew(path, png);
    if (written) return path;
    if (!written.exists) {
      error = written.error;
      return "";
    }
  }
  error = "cannot save a screenshot: every name " + stem + "-2.png to -100.png in " + dir +
          " is taken";
  return "";
}
