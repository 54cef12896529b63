#include "engine/throwaway_session.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine.h"
#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/world.h"

namespace {

// Puts every entry of a store's contents (LocalPrefs::Contents, the file layout) back with the
// typed setters.
void Restore(const std::string& contents) {
  const nlohmann::json root = nlohmann::json::parse(contents, nullptr, false);
  if (!root.is_object()) return;
  for (const auto& [key, entry] : root.items()) {
    if (!entry.is_object() || !entry.contains("type") || !entry.contains("value")) continue;
    const nlohmann::json& type = entry["type"];
    const nlohmann::json& value = entry["value"];
    if (type == "int" && value.is_number_integer()) {
      LocalPrefs::SetInt(key, value.get<int>());
    } else if (type == "float" && value.is_number()) {
      LocalPrefs::SetFloat(key, value.get<float>());
    } else if (type == "float" && value.is_string()) {
      const std::string& s = value.get_ref<const std::string&>();
      LocalPrefs::SetFloat(key, s == "NaN"        ? std::numeric_limits<float>::quiet_NaN()
                                : s == "Infinity" ? std::numeric_limits<float>::infinity()
                                                  : -std::numeric_limits<float>::infinity());
    } else if (type == "string" && value.is_string()) {
      LocalPrefs::SetString(key, value.get<std::string>());
    }
  }
}

// Ends a session that is still on when its scene goes (the new scene reads the player's own
// values from its first step) or the engine resets.
class SessionSystem : public EngineSystem {
 public:
  void SceneUnloading(Scene&) override { ThrowawaySession::End(); }
  void Reset() override { ThrowawaySession::End(); }
};

struct SessionState {
  SessionSystem system;
  bool active = false;
  std::string path;      // the store's file at Begin ("" for a store in memory)
  std::string contents;  // the store at Begin
};

SessionState& S() { return World::Current().Get<SessionState>(); }

}  // namespace

void ThrowawaySession::Begin() {
  SessionState& s = S();
  if (s.active) return;
  Engine::AddSystem(&s.system);
  // Everything up to here is the player's and is kept.
  LocalPrefs::Flush();
  s.path = LocalPrefs::FilePath();
  s.contents = LocalPrefs::Contents();
  if (!s.path.empty()) {
    LocalPrefs::Close();  // memory only from here: nothing reaches the file
    Restore(s.contents);
  }
  s.active = true;
  Log::Debug("ThrowawaySession: started; nothing from here on is kept");
}

void ThrowawaySession::End() {
  SessionState& s = S();
  if (!s.active) return;
  s.active = false;
  if (!s.path.empty()) LocalPrefs::Open(s.path);
  // The copy taken at Begin, also over a file that missed a write that Begin could not make.
  if (LocalPrefs::Contents() != s.contents) {
    LocalPrefs::DeleteAll();
    Restore(s.contents);
  }
  s.contents.clear();
  Log::Debug("ThrowawaySession: ended; the store is as it was at its start");
}

bool ThrowawaySession::Active() { return S().active; }
