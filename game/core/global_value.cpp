/*
 * Gives the stored values typed access, each under a fixed key of LocalPrefs and the unlocks under
 * one key per character. The gem count is cached per world and follows the store's revision, so
 * writers need not touch the cache. Migration moves unlocks and the pick from name-based numbers
 * to template Ids through the same accessors.
 */
#include "game/core/global_value.h"

#include <set>

#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/template.h"

namespace {
// Stored bools are integers; only exactly 1 reads as true.
bool GetBool(const std::string& key) { return LocalPrefs::GetInt(key, 0) == 1; }
void SetBool(const std::string& key, bool value) { LocalPrefs::SetInt(key, value ? 1 : 0); }
}  // namespace

int32_t GlobalValue::GemsAll() {
  // The HUD and the action bar read it every frame: the store is asked again once it changed.
  struct Read {
    // All bits set stands for "never read", so the first call goes to the store.
    uint64_t revision = ~uint64_t{0};
    int32_t gems = 0;
  };
  static PerWorld<Read> last;
  Read& r = last.Get();
  if (const uint64_t now = LocalPrefs::Revision(); r.revision != now) {
    r.gems = LocalPrefs::GetInt("GemsAll", 0);
    r.revision = now;
  }
  return r.gems;
}
void GlobalValue::SetGemsAll(int32_t gems) { LocalPrefs::SetInt("GemsAll", gems); }

int32_t GlobalValue::BestScore() { return LocalPrefs::GetInt("BestScore", 0); }
void GlobalValue::SetBestScore(int32_t score) { LocalPrefs::SetInt("BestScore", score); }

int32_t GlobalValue::PickedCharacter() { return LocalPrefs::GetInt("PickedCharacter", 0); }
void GlobalValue::SetPickedCharacter(int32_t id) { LocalPrefs::SetInt("PickedCharacter", id); }

bool GlobalValue::allDataClear() { return GetBool("allDataClear"); }
void GlobalValue::SetAllDataClear(bool value) { SetBool("allDataClear", value); }

std::string GlobalValue::UnlockKey(int32_t ID) { return "Player" + std::to_string(ID); }
bool GlobalValue::CheckUnlockCharacter(int32_t ID) { return GetBool(UnlockKey(ID)); }
void GlobalValue::UnlockCharacter(int32_t ID) { SetBool(UnlockKey(ID), true); }

int GlobalValue::MigrateCharacterKeys(const std::vector<const Template*>& roster) {
  // Own numbers are gathered in full before anything moves, as a later template may own the number
  // an earlier name gives. With Ids 7 and 3, and the first name giving 3, what is stored under 3
  // stays.
  std::set<int32_t> own;
  for (const Template* t : roster)
    if (t) own.insert(t->Id());
  int moved = 0;
  for (const Template* t : roster) {
    if (!t) continue;
    const int32_t old = Template::IdOf(t->Name());
    if (own.count(old)) continue;  // the same number, or another character's own key
    bool changed = false;
    if (CheckUnlockCharacter(old)) {
      UnlockCharacter(t->Id());
      // The new key is set before the old one goes; with the old one gone, a second run finds no
      // unlock to move.
      LocalPrefs::DeleteKey(UnlockKey(old));
      changed = true;
    }
    if (PickedCharacter() == old) {
      SetPickedCharacter(t->Id());
      changed = true;
    }
    if (!changed) continue;
    ++moved;
    Log::Info("GlobalValue: " + t->Name() + " is now kept under " + UnlockKey(t->Id()) + " (was " +
              UnlockKey(old) + ")");
  }
  return moved;
}

void GlobalValue::DeclareStoredKeys() {
  using Rule = LocalPrefs::Rule;
  LocalPrefs::DeclareKey("GemsAll", Rule::Count);
  LocalPrefs::DeclareKey("BestScore", Rule::Int);
  LocalPrefs::DeclareKey("PickedCharacter", Rule::Int);
  LocalPrefs::DeclareKey("allDataClear", Rule::Int);
  // One prefix rule covers every key UnlockKey builds, such as Player7.
  LocalPrefs::DeclareKey("Player", Rule::Int, /*prefix=*/true);
}

// Repeats the initial values of the header, so a change there is needed here too. Stored values
// are not touched.
void GlobalValue::ResetInMemory() {
  Character = "Character";
  isSound = true;
  isMusic = true;
  isRestart = false;
  isPlayingVideo = false;
  isPlayed = false;
  rewardedVideoAd = 2;
  characterSpeed = 0;
  characterShield = false;
}
