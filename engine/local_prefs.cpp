#include "engine/local_prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "engine/data_file.h"
#include "engine/log.h"
#include "engine/numbers.h"
#include "engine/queued_file.h"
#include "engine/world.h"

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
constexpr size_t kStringRoom = 256;  // of a stored string, made at Open (a list of keys)
constexpr double kRetryDelay = 1.0;  // between attempts while writing fails

struct PrefsState {
  PrefsState() = default;
  PrefsState(const PrefsState&) = delete;
  PrefsState& operator=(const PrefsState&) = delete;
  ~PrefsState();

  std::mutex mutex;
  std::string path;
  // key -> {"type": ..., "value": ...}, as the file holds it: sorted, so the file diffs
  // cleanly, and changed in place, so a save serialises it without building anything.
  json entries = json::object();
  bool dirty = false;                 // changes the writer has not been given
  double firstChange = 0;             // when the oldest of them was made
  bool failing = false;               // the current failure streak has been logged
  double lastFailure = 0;             // when the last failed write was handed over
  bool untouched = false;             // the file is left as it was this session: nothing is written
  std::atomic<uint64_t> revision{0};  // see LocalPrefs::Revision
  std::function<double()> clock;
  struct Declared {
    LocalPrefs::Rule rule;
    bool prefix;
  };
  std::map<std::string, Declared> declared;
  // Entries made ahead, at Open, for the declared keys the store has none of: the first write of
  // such a key moves its node into `entries` instead of allocating in a frame of play.
  json spare = json::object();

  // Saves go to the writer thread: the contents are serialised into the file's own buffer and
  // handed over, and their outcome is taken in by the next call that looks.
  std::unique_ptr<QueuedFile> file;  // while a file is open and may be written
  DataFile::JsonWriter writer;
  QueuedFile::Outcome outcome;
  bool inFlight = false;       // handed over, its outcome not yet taken in
  double inFlightSince = 0;    // the first change of what was handed over
  double inFlightAttempt = 0;  // when it was handed over
};

PrefsState& S() { return World::Current().Get<PrefsState>(); }

double Now(PrefsState& s) {
  if (s.clock) return s.clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void MarkDirty(PrefsState& s) {
  s.revision.fetch_add(1, std::memory_order_relaxed);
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

json ToNode(const Entry& e) {
  switch (e.type) {
    case Type::Int:
      return {{"type", "int"}, {"value", e.i}};
    case Type::Float:
      return {{"type", "float"}, {"value", FloatToJson(e.f)}};
    case Type::String:
      break;
  }
  return {{"type", "string"}, {"value", e.s}};
}

Type TypeOf(LocalPrefs::Rule rule) {
  using Rule = LocalPrefs::Rule;
  return rule == Rule::Int || rule == Rule::Count    ? Type::Int
         : rule == Rule::Float || rule == Rule::Time ? Type::Float
                                                     : Type::String;
}

std::string Serialize(const json& entries) { return DataFile::DumpJson(entries) + "\n"; }

std::string ErrnoText(int err) { return std::strerror(err); }

// On the start menu too: a player who quits now loses what was not saved.
void SayNotSaved(const std::string& path) {
  DataFile::Notify(DataFile::ShownName(path) +
                   " cannot be saved (see the log): your progress is kept until the game ends");
}

// Takes in what became of the contents handed to the writer, once it is known; with `wait`,
// waits for it. A failed write leaves its changes unsaved, to be tried again.
void Collect(PrefsState& s, bool wait) {
  if (!s.inFlight) return;
  if (wait) s.file->Wait();
  if (!s.file->TakeOutcome(s.outcome)) return;
  s.inFlight = false;
  const DataFile::WriteResult& written = s.outcome.result;
  if (written) {
    s.failing = false;
    return;
  }
  s.lastFailure = s.inFlightAttempt;
  s.dirty = true;
  s.firstChange = s.inFlightSince;  // older than any change made since
  if (!s.failing && !written.refused) {
    s.failing = true;
    Log::Error("LocalPrefs: {}. Keeping the values in memory.", written.error);
    SayNotSaved(s.path);
  }
}

// Hands the store to the writer.
void Submit(PrefsState& s) {
  std::string& next = s.file->Next();
  s.writer.Dump(s.entries, next);
  next.push_back('\n');
  s.file->Submit();
  s.inFlight = true;
  s.inFlightSince = s.firstChange;
  s.inFlightAttempt = Now(s);
  s.dirty = false;
}

// Writes the unsaved changes and waits for the disk.
bool FlushLocked(PrefsState& s) {
  Collect(s, true);
  if (!s.dirty) return true;
  if (s.path.empty()) {
    s.dirty = false;
    return true;
  }
  if (s.untouched || !s.file) return false;  // said once, when the file was opened
  Submit(s);
  Collect(s, true);
  return !s.dirty;
}

PrefsState::~PrefsState() {
  // A world that ends keeps what it changed.
  if (file) FlushLocked(*this);
}

std::string Join(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "\"" : ", \"") + k + "\"";
  return out;
}

const PrefsState::Declared* DeclaredFor(const PrefsState& s, const std::string& key) {
  if (const auto it = s.declared.find(key); it != s.declared.end() && !it->second.prefix)
    return &it->second;
  for (const auto& [name, d] : s.declared) {
    if (!d.prefix || key.size() <= name.size() || key.compare(0, name.size(), name) != 0) continue;
    size_t i = name.size();
    if (key[i] == '-') ++i;
    if (i < key.size() && std::all_of(key.begin() + static_cast<std::ptrdiff_t>(i), key.end(),
                                      [](char c) { return c >= '0' && c <= '9'; }))
      return &d;
  }
  return nullptr;
}

// Holds `e` to the declared rule. False when it breaks it; a value that can be kept as it is
// meant (a whole number written as a float for an integer key) is converted, and `converted`
// set: the file is still damaged, but nothing of the player's is lost.
bool FollowsRule(LocalPrefs::Rule rule, Entry& e, bool& converted) {
  using Rule = LocalPrefs::Rule;
  converted = false;
  switch (rule) {
    case Rule::Int:
    case Rule::Count:
      if (e.type == Type::Float) {
        const auto whole = std::trunc(e.f) == e.f ? Numbers::FloatToInt<int>(e.f) : std::nullopt;
        if (!whole) return false;
        e = Entry{Type::Int, *whole, 0, {}};
        converted = true;
      }
      return e.type == Type::Int && (rule == Rule::Int || e.i >= 0);
    case Rule::Float:
    case Rule::Time:
      if (e.type == Type::Int) {
        e = Entry{Type::Float, 0, static_cast<float>(e.i), {}};
        converted = true;
      }
      return e.type == Type::Float && (rule == Rule::Float || (std::isfinite(e.f) && e.f >= 0));
    case Rule::String:
      return e.type == Type::String;
  }
  return false;
}

// Reads the entries of a sound file into s.entries. `badKeys` lists the entries that were
// dropped or converted; returns "" or what is wrong with the file as a whole.
std::string LoadEntries(PrefsState& s, const json& root, std::vector<std::string>& badKeys) {
  if (!root.is_object()) return "not a JSON object";
  for (const auto& [key, value] : root.items()) {
    Entry e;
    bool converted = false;
    bool ok = EntryFromJson(value, e);
    if (ok)
      if (const PrefsState::Declared* d = DeclaredFor(s, key))
        ok = FollowsRule(d->rule, e, converted);
    if (ok) s.entries[key] = ToNode(e);
    if (!ok || converted) badKeys.push_back(key);
  }
  return "";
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

void LocalPrefs::DeclareKey(const std::string& key, Rule rule, bool prefix) {
  Locked([&](PrefsState& s) {
    s.declared.insert_or_assign(key, PrefsState::Declared{rule, prefix});
  });
}

void LocalPrefs::ForgetDeclaredKeys() {
  Locked([](PrefsState& s) { s.declared.clear(); });
}

namespace {

// Open() without making the file's writer.
void OpenLocked(PrefsState& s, const std::string& filePath) {
  s.path = filePath;
  if (s.path.empty()) return;
  DataFile::RemoveTemporaries(s.path);
  if (!DataFile::WritesRefused(s.path).empty()) {
    s.untouched = true;  // the session said why already
  } else if (std::string error; !ProbeWritable(s.path, error)) {
    // One report for the whole failing streak; saves keep being retried.
    s.failing = true;
    s.lastFailure = Now(s);
    Log::Error("LocalPrefs: cannot save {}: {}. Keeping the values in memory.", s.path, error);
    SayNotSaved(s.path);
  }

  const DataFile::JsonResult file = DataFile::ReadJson(s.path);
  if (file.status == DataFile::Status::Missing) return;
  if (file.status == DataFile::Status::Unreadable) {
    if (!s.untouched)
      DataFile::LeaveUntouchedAndSay("LocalPrefs", s.path,
                                     file.error + "; starting with empty preferences");
    s.untouched = true;
    return;
  }
  std::vector<std::string> badKeys;
  std::string problem = file.status == DataFile::Status::Damaged ? file.error : "";
  if (problem.empty()) {
    if (std::string whole = LoadEntries(s, file.value, badKeys); !whole.empty()) {
      problem = s.path + " is " + whole;
      s.entries.clear();
      badKeys.clear();
    }
  }
  if (problem.empty() && badKeys.empty()) return;
  if (problem.empty())
    problem = fmt::format("{} has entries that are malformed or of the wrong kind: {}", s.path,
                          Join(badKeys));
  const std::string detail = fmt::format("entries kept: {}", s.entries.size());
  if (s.untouched) return;  // nothing may be written this session: play with what was read

  // The repaired store is on disk before the damaged one is moved out of its way.
  const DataFile::RecoverResult repaired = DataFile::Recover(s.path, Serialize(s.entries));
  if (repaired.ok) {
    DataFile::SayRepaired("LocalPrefs", s.path, problem, repaired.asidePath, detail,
                          s.entries.empty());
  } else {
    DataFile::LeaveUntouchedAndSay("LocalPrefs", s.path,
                                   problem + "; " + repaired.error + "; " + detail);
    s.untouched = true;
  }
}

}  // namespace

void LocalPrefs::Open(const std::string& filePath) {
  Close();
  Locked([&](PrefsState& s) {
    OpenLocked(s, filePath);
    s.revision.fetch_add(1, std::memory_order_relaxed);
    for (const auto& [key, d] : s.declared)
      if (!d.prefix && !s.entries.contains(key))
        s.spare[key] = ToNode(Entry{TypeOf(d.rule), 0, 0, {}});
    // Strings get room to grow: a longer value written in play fits in place.
    for (json* list : {&s.entries, &s.spare})
      for (auto& [key, node] : list->items())
        if (const auto v = node.find("value"); v != node.end() && v->is_string()) {
          std::string& text = v->get_ref<std::string&>();
          text.reserve(std::max<size_t>(kStringRoom, 2 * text.size()));
        }
    if (s.path.empty() || s.untouched) return;
    // Its buffers start at twice today's size: saves while the game plays allocate nothing.
    const size_t size = Serialize(s.entries).size();
    s.file = std::make_unique<QueuedFile>(s.path, 0600, std::max<size_t>(4096, 2 * size));
  });
}

void LocalPrefs::Close() {
  Locked([](PrefsState& s) {
    FlushLocked(s);
    s.file.reset();
    s.inFlight = false;
    s.path.clear();
    s.entries.clear();
    s.spare.clear();
    s.revision.fetch_add(1, std::memory_order_relaxed);
    s.dirty = false;
    s.failing = false;
    s.untouched = false;
  });
}

const std::string& LocalPrefs::FilePath() { return S().path; }

uint64_t LocalPrefs::Revision() { return S().revision.load(std::memory_order_relaxed); }

namespace {

// The node of `key` when it holds an entry of type `type`, else null. Call with the lock held.
json* Find(PrefsState& s, const std::string& key, std::string_view type) {
  const auto it = s.entries.find(key);
  if (it == s.entries.end()) return nullptr;
  const auto t = it->find("type");
  return t != it->end() && t->is_string() && t->get_ref<const std::string&>() == type ? &*it
                                                                                      : nullptr;
}

// The value of an entry found by Find, or null when it has none: reading never adds a field.
json* ValueOf(json& node) {
  const auto it = node.find("value");
  return it != node.end() ? &*it : nullptr;
}

const char* TypeName(Type t) {
  return t == Type::Int ? "int" : t == Type::Float ? "float" : "string";
}

// A declared key's first write: the spare node Open made for it, room and all, moved into the
// entries when it is of `type`. Its value, or null when there is none to take.
json* TakeSpare(PrefsState& s, const std::string& key, Type type) {
  if (s.entries.contains(key)) return nullptr;
  auto node = s.spare.get_ref<json::object_t&>().extract(key);
  if (node.empty() || node.mapped()["type"].get_ref<const std::string&>() != TypeName(type))
    return nullptr;
  s.entries.get_ref<json::object_t&>().insert(std::move(node));
  json whole(std::move(s.entries));  // the moved node's parent becomes `entries`
  s.entries = std::move(whole);
  json* entry = Find(s, key, TypeName(type));
  return entry ? ValueOf(*entry) : nullptr;
}

// Stores a new entry under `key`, whatever was there.
void Replace(PrefsState& s, const std::string& key, const Entry& e) {
  MarkDirty(s);
  if (json* v = TakeSpare(s, key, e.type)) {
    if (e.type == Type::Int)
      *v = e.i;
    else if (e.type == Type::String && v->is_string())
      v->get_ref<std::string&>() = e.s;
    else if (e.type == Type::String)
      *v = e.s;
    else if (std::isfinite(e.f))
      *v = static_cast<double>(e.f);
    else
      *v = FloatToJson(e.f);
    return;
  }
  s.entries[key] = ToNode(e);
}

}  // namespace

// The setters change an entry of the same type in place: no allocation while the game plays.
void LocalPrefs::SetInt(const std::string& key, int value) {
  Locked([&](PrefsState& s) {
    if (json* node = Find(s, key, "int"); node && ValueOf(*node)) {
      json& v = *ValueOf(*node);
      if (v.is_number_integer() && v.get<int64_t>() == value) return;
      v = value;
      MarkDirty(s);
      return;
    }
    Replace(s, key, Entry{Type::Int, value, 0, {}});
  });
}

int LocalPrefs::GetInt(const std::string& key, int defaultValue) {
  return Locked([&](PrefsState& s) {
    json* node = Find(s, key, "int");
    const json* v = node ? ValueOf(*node) : nullptr;
    return v && v->is_number_integer() ? v->get<int>() : defaultValue;
  });
}

void LocalPrefs::SetFloat(const std::string& key, float value) {
  Locked([&](PrefsState& s) {
    if (json* node = Find(s, key, "float"); node && ValueOf(*node)) {
      json& v = *ValueOf(*node);
      if (float old = 0; FloatFromJson(v, old) && SameBits(old, value)) return;
      if (std::isfinite(value))
        v = static_cast<double>(value);
      else
        v = FloatToJson(value);
      MarkDirty(s);
      return;
    }
    Replace(s, key, Entry{Type::Float, 0, value, {}});
  });
}

float LocalPrefs::GetFloat(const std::string& key, float defaultValue) {
  return Locked([&](PrefsState& s) {
    float f = defaultValue;
    if (json* node = Find(s, key, "float"); node && ValueOf(*node))
      FloatFromJson(*ValueOf(*node), f);
    return f;
  });
}

void LocalPrefs::SetString(const std::string& key, const std::string& value) {
  Locked([&](PrefsState& s) {
    if (json* node = Find(s, key, "string");
        node && ValueOf(*node) && ValueOf(*node)->is_string()) {
      std::string& old = ValueOf(*node)->get_ref<std::string&>();
      if (old == value) return;
      old = value;  // into its own storage
      MarkDirty(s);
      return;
    }
    // Straight into the spare node's storage: an Entry would copy the text first.
    if (json* v = TakeSpare(s, key, Type::String); v && v->is_string()) {
      MarkDirty(s);
      v->get_ref<std::string&>() = value;
      return;
    }
    Replace(s, key, Entry{Type::String, 0, 0, value});
  });
}

std::string LocalPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  return Locked([&](PrefsState& s) {
    json* node = Find(s, key, "string");
    const json* v = node ? ValueOf(*node) : nullptr;
    return v && v->is_string() ? v->get<std::string>() : defaultValue;
  });
}

bool LocalPrefs::GetStringInto(const std::string& key, std::string& out) {
  return Locked([&](PrefsState& s) {
    json* node = Find(s, key, "string");
    const json* v = node ? ValueOf(*node) : nullptr;
    if (!v || !v->is_string()) return false;
    out = v->get_ref<const std::string&>();
    return true;
  });
}

bool LocalPrefs::HasKey(const std::string& key) {
  return Locked([&](PrefsState& s) { return s.entries.contains(key); });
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
    // What was handed over in one frame is on disk by the next: a kill then loses at most the
    // second of changes a save waits for, and a frame.
    Collect(s, true);
    if (!s.dirty) return;
    // A store that may not be written never needs the clock (a read every frame otherwise).
    if (!s.path.empty() && (s.untouched || !s.file)) return;
    const double now = Now(s);
    if (now - s.firstChange < kFlushDelay) return;
    if (s.failing && now - s.lastFailure < kRetryDelay) return;
    if (s.path.empty()) {
      s.dirty = false;
      return;
    }
    if (s.untouched || !s.file) return;
    Submit(s);
  });
}

void LocalPrefs::WaitForWrites() {
  Locked([](PrefsState& s) { Collect(s, true); });
}

std::string LocalPrefs::Contents() {
  return Locked([](PrefsState& s) { return Serialize(s.entries); });
}

bool LocalPrefs::IsDirty() {
  return Locked([](PrefsState& s) {
    Collect(s, false);
    return s.dirty || s.inFlight;
  });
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
    std::error_code ec;  // a working directory that is gone: "."
    base = fs::current_path(ec);
  }
  return (base / "rockfall").string();
}

void LocalPrefs::SetClockForTests(std::function<double()> nowSeconds) {
  Locked([&](PrefsState& s) { s.clock = std::move(nowSeconds); });
}
