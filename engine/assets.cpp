#include "engine/assets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/log.h"
#include "engine/world.h"

namespace fs = std::filesystem;

// Set by CMake (cmake/RockfallInstall.cmake) from the install prefix it was configured for.
#ifndef ROCKFALL_ASSETS_FROM_BIN
#define ROCKFALL_ASSETS_FROM_BIN "../share/games/rockfall"
#endif
#ifndef ROCKFALL_INSTALLED_ASSETS
#define ROCKFALL_INSTALLED_ASSETS "/usr/local/share/games/rockfall"
#endif

namespace {

// Per world, found on first use: a test may point its own world at other files.
struct RootState {
  std::string root;
};
std::string& RootStorage() { return World::Current().Get<RootState>().root; }

// The environment overrides; then the assets beside the executable (the build tree links the
// source tree's there), then an installed game's, found from the executable first so that a
// moved prefix still works. When none is there, the configured install path, for the error.
std::string DefaultRoot() {
  if (const char* env = std::getenv("ROCKFALL_ASSETS"); env && *env) return env;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (const fs::path& dir : {exe.parent_path() / "assets",
                                (exe.parent_path() / ROCKFALL_ASSETS_FROM_BIN).lexically_normal()})
      if (fs::is_directory(dir, ec)) return dir.string();
  }
  return ROCKFALL_INSTALLED_ASSETS;
}

// Asset names are relative paths that stay under the root.
bool ValidName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) {
    return false;
  }
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void Assets::SetRoot(const std::string& dir) { RootStorage() = dir.empty() ? DefaultRoot() : dir; }

const std::string& Assets::Root() {
  std::string& root = RootStorage();
  if (root.empty()) root = DefaultRoot();
  return root;
}

std::string Assets::PathOf(std::string_view name) {
  if (!ValidName(name)) return "";
  return (fs::path(Root()) / (std::string(name) + ".json")).string();
}

bool Assets::Exists(std::string_view name) {
  const std::string path = PathOf(name);
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

Assets::ReadStatus Assets::ReadFile(const std::string& path, std::string& out, std::string& error,
                                   size_t maxBytes) {
  out.clear();
  // O_NONBLOCK: opening a FIFO with no writer would wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return ReadStatus::Missing;
    error = err == ENXIO ? "not a regular file" : std::string("cannot open: ") + std::strerror(err);
    return ReadStatus::Failed;
  }
  struct stat st {};
  ReadStatus status = ReadStatus::Failed;
  if (::fstat(fd, &st) != 0) {
    error = std::string("cannot examine: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
  } else if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
    error = "larger than " + std::to_string(maxBytes) + " bytes";
  } else {
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    status = ReadStatus::Ok;
    while (done < out.size()) {
      const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::string("cannot read: ") + std::strerror(errno);
        status = ReadStatus::Failed;
        break;
      }
      if (n == 0) break;  // shrank while read: what is there
      done += static_cast<size_t>(n);
    }
    out.resize(done);
  }
  ::close(fd);
  if (status != ReadStatus::Ok) out.clear();
  return status;
}

bool Assets::LoadJson(std::string_view name, nlohmann::json& out, std::string* error) {
  std::string text;
  if (!ReadJson(name, out, text)) {
    Log::Error(text);
    if (error) *error = std::move(text);
    return false;
  }
  return true;
}

bool Assets::ReadJson(std::string_view name, nlohmann::json& out, std::string& error) {
  const std::string path = PathOf(name);
  if (path.empty()) {
    error = ErrorText("\"" + std::string(name) + "\"",
                      "invalid asset name: it must be a relative path inside " + Root());
    return false;
  }
  std::string bytes;
  switch (ReadFile(path, bytes, error)) {
    case ReadStatus::Ok:
      break;
    case ReadStatus::Missing:
      error = ErrorText(path, "missing");
      return false;
    case ReadStatus::Failed:
      error = ErrorText(path, error);
      return false;
  }
  try {
    out = nlohmann::json::parse(bytes);
    return true;
  } catch (const std::exception& e) {
    error = ErrorText(path, e.what());
    return false;
  }
}

std::string Assets::ErrorText(std::string_view sourceName, std::string_view what) {
  std::string text = "Assets: ";
  text.append(sourceName).append(": ").append(what);
  return text;
}

void Assets::Fail(std::string_view sourceName, std::string_view what, std::string* error) {
  std::string text = ErrorText(sourceName, what);
  Log::Error(text);
  if (error) *error = std::move(text);
}
