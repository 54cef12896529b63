#include "engine/assets.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/log.h"

namespace fs = std::filesystem;

// Set by CMake (cmake/RockfallInstall.cmake) from the install prefix it was configured for.
#ifndef ROCKFALL_ASSETS_FROM_BIN
#define ROCKFALL_ASSETS_FROM_BIN "../share/games/rockfall"
#endif
#ifndef ROCKFALL_INSTALLED_ASSETS
#define ROCKFALL_INSTALLED_ASSETS "/usr/local/share/games/rockfall"
#endif

namespace {

std::string& RootStorage() {
  static std::string root;
  return root;
}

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

bool Assets::LoadJson(std::string_view name, nlohmann::json& out, std::string* error) {
  const std::string path = PathOf(name);
  if (path.empty()) {
    Fail("\"" + std::string(name) + "\"",
         "invalid asset name: it must be a relative path inside " + Root(), error);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Fail(path, std::string("cannot open: ") + std::strerror(errno), error);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    Fail(path, "cannot read", error);
    return false;
  }
  try {
    out = nlohmann::json::parse(text);
    return true;
  } catch (const std::exception& e) {
    Fail(path, e.what(), error);
    return false;
  }
}

void Assets::Fail(std::string_view sourceName, std::string_view what, std::string* error) {
  std::string text = "Assets: ";
  text.append(sourceName).append(": ").append(what);
  Log::Error(text);
  if (error) *error = std::move(text);
}
