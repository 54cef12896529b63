// JSON assets under the asset root: `Assets::Load<T>("levels", record)` reads
// <root>/levels.json into a typed record through nlohmann's from_json for T (found by ADL).
// Failures are returned as false, logged once and never thrown.
#pragma once

#include <cstddef>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/numbers.h"

class Assets {
 public:
  // "" restores the default: $ROCKFALL_ASSETS when set, else an assets/ folder next to the
  // executable (as in the build tree), else an installed game's share/games/rockfall, found
  // relative to the executable, else at the install prefix the game was built for.
  static void SetRoot(const std::string& dir);
  static const std::string& Root();

  // "levels" -> <root>/levels.json, "resources/GameServicesAchievements" ->
  // <root>/resources/GameServicesAchievements.json. "" when the name is not a valid asset
  // name: empty, absolute, or with a ".." part (it would leave the root).
  static std::string PathOf(std::string_view name);
  static bool Exists(std::string_view name);

  // An asset is a regular file of at most this size (a FIFO or a device in its place is refused,
  // never waited on).
  static constexpr size_t kMaxBytes = size_t{4} << 20;

  // Reads the whole file at `path` (in the assets or not) into `out`: a regular file, or a link
  // to one (an install may link its files), of at most `maxBytes`. A FIFO or device in its place
  // is refused at once, never waited on. Missing when there is nothing at `path`; Failed with
  // `error` naming the file otherwise.
  enum class ReadStatus { Ok, Missing, Failed };
  static ReadStatus ReadFile(const std::string& path, std::string& out, std::string& error,
                             size_t maxBytes = kMaxBytes);

  // Reads and parses the asset. On an invalid name, a missing, unreadable or oversized file, or
  // a syntax error: false, one Log::Error naming the file, the same text in *error.
  static bool LoadJson(std::string_view name, nlohmann::json& out, std::string* error = nullptr);
  // The same without the log line: the caller reports `error` itself.
  static bool ReadJson(std::string_view name, nlohmann::json& out, std::string& error);

  // LoadJson, then FromJson. `out` is only assigned on success.
  template <class T>
  static bool Load(std::string_view name, T& out, std::string* error = nullptr) {
    nlohmann::json j;
    if (!LoadJson(name, j, error)) return false;
    return FromJson(j, out, PathOf(name), error);
  }

  // Converts with from_json(j, T&) (JsonFields reads checked fields there). A field of the
  // wrong type or a missing field is an error naming `sourceName` and the JSON path of the
  // field, e.g.
  // "Assets: /…/levels.json: [json.exception.type_error.302] (/levels/1/speed) type must be
  // number, but is string". `out` is only assigned on success.
  template <class T>
  static bool FromJson(const nlohmann::json& j, T& out, std::string_view sourceName,
                       std::string* error = nullptr) {
    try {
      T value{};
      j.get_to(value);
      out = std::move(value);
      return true;
    } catch (const std::exception& e) {
      Fail(sourceName, e.what(), error);
      return false;
    }
  }

  // "Assets: <sourceName>: <what>", the form of every asset error.
  static std::string ErrorText(std::string_view sourceName, std::string_view what);

 private:
  static void Fail(std::string_view sourceName, std::string_view what, std::string* error);
};
