#include "engine/local_prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

enum class Type { Int, Float, String };

struct Entry {
  Type type = Type::Int;
  int i = 0;
  float f = 0;
  std::string s;
};

constexpr double kFlushDelay = 1.0;  // the most a crash may lose
constexpr double kRetryDelay = 1.0;  // between attempts while writing fails

struct PrefsState {
  std::mutex mutex;
  std::string path;
  std::map<std::string, Entry> entries;  // sorted, so the file diffs cleanly
  bool dirty = false;
  double firstChange = 0;  // when the oldest unwritten change was made
  bool failing = false;    // the current failure streak has been logged
  double lastFailure = 0;
  std::function<double()> clock;
};

PrefsState& S() {
  static PrefsState* state = new PrefsState();  // outlives static destructors that still save
  return *state;
}

double Now(PrefsState& s) {
  if (s.clock) return s.clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void MarkDirty(PrefsState& s) {
  if (!s.dirty) {
    s.dirty = true;
    s.firstChange = Now(s);
  }
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

json FloatToJson(float f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
  return static_cast<double>(f);
}

bool FloatFromJson(const json& v, float& out) {
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && std::abs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
  }
  if (v.is_string()) {
    const auto& t = v.get_ref<const std::string&>();
    if (t == "NaN")
      out = std::numeric_limits<float>::quiet_NaN();
    else if (t == "Infinity")
      out = std::numeric_limits<float>::infinity();
    else if (t == "-Infinity")
      out = -std::numeric_limits<float>::infinity();
    else
      return false;
    return true;
  }
  return false;
}

bool EntryFromJson(const json& j, Entry& e) {
  if (!j.is_object()) return false;
  const auto type = j.find("type");
  const auto value = j.find("value");
  if (type == j.end() || value == j.end() || !type->is_string()) return false;
  const auto& t = type->get_ref<const std::string&>();
  if (t == "int") {
    if (!value->is_number_integer()) return false;
    if (value->is_number_unsigned()) {
      const auto u = value->get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
      e.i = static_cast<int>(u);
    } else {
      const auto n = value->get<int64_t>();
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return false;
      e.i = static_cast<int>(n);
    }
    e.type = Type::Int;
    return true;
  }
  if (t == "float") {
    e.type = Type::Float;
    return FloatFromJson(*value, e.f);
  }
  if (t == "string") {
    if (!value->is_string()) return false;
    e.type = Type::String;
    e.s = value->get<std::string>();
    return true;
  }
  return false;
}

std::string Serialize(const std::map<std::string, Entry>& entries) {
  json root = json::object();
  for (const auto& [key, e] : entries) {
    switch (e.type) {
      case Type::Int:
        root[key] = {{"type", "int"}, {"value", e.i}};
        break;
      case Type::Float:
        root[key] = {{"type", "float"}, {"value", FloatToJson(e.f)}};
        break;
      case Type::String:
        root[key] = {{"type", "string"}, {"value", e.s}};
        break;
    }
  }
  return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Temporary file in the target's directory (rename is only atomic within one file system),
// fsynced before the rename so a crash cannot leave a renamed but empty file.
bool WriteAtomically(const std::string& path, const std::string& text, std::string& error) {
  const fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows up as mkstemp's error below

  std::string tmp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    error = "cannot create a temporary file in " + dir.string() + ": " + ErrnoText(errno);
    return false;
  }
  const auto fail = [&](const std::string& what) {
    error = what + " " + tmp + ": " + ErrnoText(errno);
    ::unlink(tmp.c_str());
    return false;
  };
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return fail("cannot write");
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    return fail("cannot sync");
  }
  if (::close(fd) != 0) return fail("cannot close");
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot rename onto " + path + " from");
  // Make the rename itself durable; a failure here loses nothing already written.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool FlushLocked(PrefsState& s) {
  if (!s.dirty) return true;
  if (s.path.empty()) {
    s.dirty = false;
    return true;
  }
  std::string error;
  if (!WriteAtomically(s.path, Serialize(s.entries), error)) {
    s.lastFailure = Now(s);
    if (!s.failing) {
      s.failing = true;
      Log::Error("LocalPrefs: cannot save {}: {}. Keeping the values in memory.", s.path, error);
    }
    return false;
  }
  s.failing = false;
  s.dirty = false;
  return true;
}

std::string UtcStamp() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Moves a damaged file out of the way so it can be inspected or recovered by hand.
bool MoveAside(const std::string& path, std::string& aside, std::string& error) {
  const std::string base = path + ".corrupt-" + UtcStamp();
  aside = base;
  std::error_code ec;
  for (int n = 2; fs::symlink_status(aside, ec).type() != fs::file_type::not_found; ++n) {
    aside = base + "-" + std::to_string(n);
  }
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    error = ErrnoText(errno);
    return false;
  }
  return true;
}

std::string Join(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "\"" : ", \"") + k + "\"";
  return out;
}

// Reads the file into s.entries. Returns "" when it was sound (or missing), otherwise why not;
// `badKeys` lists the entries dropped from a file that was otherwise readable.
std::string Load(PrefsState& s, std::vector<std::string>& badKeys) {
  std::error_code ec;
  const fs::file_status st = fs::status(s.path, ec);
  if (st.type() == fs::file_type::not_found) return "";
  if (ec) return ec.message();
  if (st.type() != fs::file_type::regular) return "not a regular file";

  std::ifstream in(s.path, std::ios::binary);
  if (!in) return "cannot open: " + ErrnoText(errno);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return "cannot read";
  if (text.empty()) return "empty file";
  const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return "not valid JSON";
  if (!root.is_object()) return "not a JSON object";
  for (const auto& [key, value] : root.items()) {
    Entry e;
    if (EntryFromJson(value, e)) {
      s.entries.emplace(key, std::move(e));
    } else {
      badKeys.push_back(key);
    }
  }
  return "";
}

// A write killed half-way leaves its temporary file behind (the store itself is whole); the
// next start sweeps them up so crashes do not pile files up in the data directory.
void RemoveStaleTemporaries(const std::string& path) {
  const fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = "." + target.filename().string() + ".tmp-";
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code removeEc;
    if (name.rfind(prefix, 0) == 0 && it->is_regular_file(removeEc))
      fs::remove(it->path(), removeEc);
  }
}

// Whether a save could create its temporary file: a data directory that cannot be written is
// reported when the game starts, not at its first save minutes later.
bool ProbeWritable(const std::string& path, std::string& error) {
  const fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string tmp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    error = "cannot create a temporary file in " + dir.string() + ": " + ErrnoText(errno);
    return false;
  }
  ::close(fd);
  ::unlink(tmp.c_str());
  return true;
}

template <class Fn>
auto Locked(Fn&& fn) {
  PrefsState& s = S();
  std::lock_guard lock(s.mutex);
  return fn(s);
}

}  // namespace

void LocalPrefs::Open(const std::string& filePath) {
  Close();
  Locked([&](PrefsState& s) {
    s.path = filePath;
    if (s.path.empty()) return;
    RemoveStaleTemporaries(s.path);
    if (std::string error; !ProbeWritable(s.path, error)) {
      // One report for the whole failing streak; saves keep being retried.
      s.failing = true;
      s.lastFailure = Now(s);
      Log::Error("LocalPrefs: cannot save {}: {}. Keeping the values in memory.", s.path, error);
    }
    std::vector<std::string> badKeys;
    const std::string problem = Load(s, badKeys);
    if (problem.empty() && badKeys.empty()) return;

    std::string aside, moveError;
    const bool moved = MoveAside(s.path, aside, moveError);
    const std::string where =
        moved ? "moved it to " + aside : "could not move it to " + aside + " (" + moveError + ")";
    if (!problem.empty()) {
      s.entries.clear();
      Log::Error(
          "LocalPrefs: {} is unreadable or corrupt ({}); {}. Starting with empty preferences.",
          s.path, problem, where);
    } else {
      Log::Error(
          "LocalPrefs: {} has {} malformed entries ({}), dropped them and kept the other {}; {}.",
          s.path, badKeys.size(), Join(badKeys), s.entries.size(), where);
      MarkDirty(s);  // write the sound entries back
    }
  });
}

void LocalPrefs::Close() {
  Locked([](PrefsState& s) {
    FlushLocked(s);
    s.path.clear();
    s.entries.clear();
    s.dirty = false;
    s.failing = false;
  });
}

const std::string& LocalPrefs::FilePath() { return S().path; }

namespace {

// Stores `e` under `key` unless the same entry is already there.
void Put(const std::string& key, Entry e) {
  Locked([&](PrefsState& s) {
    const auto it = s.entries.find(key);
    if (it != s.entries.end() && it->second.type == e.type) {
      const Entry& old = it->second;
      const bool same = e.type == Type::Int     ? old.i == e.i
                        : e.type == Type::Float ? SameBits(old.f, e.f)
                                                : old.s == e.s;
      if (same) return;
    }
    s.entries.insert_or_assign(key, std::move(e));
    MarkDirty(s);
  });
}

// The entry under `key` if it has type `t`, else null. Call with the lock held.
const Entry* Find(PrefsState& s, const std::string& key, Type t) {
  const auto it = s.entries.find(key);
  return it != s.entries.end() && it->second.type == t ? &it->second : nullptr;
}

}  // namespace

void LocalPrefs::SetInt(const std::string& key, int value) {
  Entry e;
  e.type = Type::Int;
  e.i = value;
  Put(key, std::move(e));
}

int LocalPrefs::GetInt(const std::string& key, int defaultValue) {
  return Locked([&](PrefsState& s) {
    const Entry* e = Find(s, key, Type::Int);
    return e ? e->i : defaultValue;
  });
}

void LocalPrefs::SetFloat(const std::string& key, float value) {
  Entry e;
  e.type = Type::Float;
  e.f = value;
  Put(key, std::move(e));
}

float LocalPrefs::GetFloat(const std::string& key, float defaultValue) {
  return Locked([&](PrefsState& s) {
    const Entry* e = Find(s, key, Type::Float);
    return e ? e->f : defaultValue;
  });
}

void LocalPrefs::SetString(const std::string& key, const std::string& value) {
  Entry e;
  e.type = Type::String;
  e.s = value;
  Put(key, std::move(e));
}

std::string LocalPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  return Locked([&](PrefsState& s) {
    const Entry* e = Find(s, key, Type::String);
    return e ? e->s : defaultValue;
  });
}

bool LocalPrefs::HasKey(const std::string& key) {
  return Locked([&](PrefsState& s) { return s.entries.count(key) > 0; });
}

void LocalPrefs::DeleteKey(const std::string& key) {
  Locked([&](PrefsState& s) {
    if (s.entries.erase(key) > 0) MarkDirty(s);
  });
}

void LocalPrefs::DeleteAll() {
  Locked([](PrefsState& s) {
    if (s.entries.empty()) return;
    s.entries.clear();
    MarkDirty(s);
  });
}

bool LocalPrefs::Flush() {
  return Locked([](PrefsState& s) { return FlushLocked(s); });
}

void LocalPrefs::Update() {
  Locked([](PrefsState& s) {
    if (!s.dirty) return;
    const double now = Now(s);
    if (now - s.firstChange < kFlushDelay) return;
    if (s.failing && now - s.lastFailure < kRetryDelay) return;
    FlushLocked(s);
  });
}

std::string LocalPrefs::Contents() {
  return Locked([](PrefsState& s) { return Serialize(s.entries); });
}

bool LocalPrefs::IsDirty() {
  return Locked([](PrefsState& s) { return s.dirty; });
}

std::string LocalPrefs::DefaultDataDir() {
  fs::path base;
  // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    base = fs::path(pw->pw_dir) / ".local" / "share";
  } else {
    base = fs::current_path();
  }
  const fs::path dir = base / "rockfall";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec)
    Log::Error("LocalPrefs: cannot create the data directory {}: {}", dir.string(), ec.message());
  return dir.string();
}

void LocalPrefs::SetClockForTests(std::function<double()> nowSeconds) {
  Locked([&](PrefsState& s) { s.clock = std::move(nowSeconds); });
}
