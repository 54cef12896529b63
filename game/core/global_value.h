// GlobalValue: values shared by every scene of a world, and typed accessors of the values kept
// in LocalPrefs. In-memory values survive scene reloads and start afresh in each world.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/world.h"

class Template;

class GlobalValue {
 public:
  static inline PerWorld<std::string> Character{"Character"};
  static inline PerWorld<bool> isSound{true};
  static inline PerWorld<bool> isMusic{true};
  static inline PerWorld<bool> isRestart{false};
  static inline PerWorld<bool> isPlayingVideo{false};
  static inline PerWorld<bool> isPlayed{false};
  static inline PerWorld<int32_t> rewardedVideoAd{2};
  static inline PerWorld<float> characterSpeed{0};
  static inline PerWorld<bool> characterShield{false};

  // The gem wallet under "GemsAll".
  static int32_t GemsAll();
  static void SetGemsAll(int32_t gems);
  static int32_t BestScore();
  static void SetBestScore(int32_t score);
  // Identity of the picked character template; 0 when nothing was picked.
  static int32_t PickedCharacter();
  static void SetPickedCharacter(int32_t id);
  // When true at boot, the starting gems are granted.
  static bool allDataClear();
  static void SetAllDataClear(bool value);

  static bool CheckUnlockCharacter(int32_t ID);
  static void UnlockCharacter(int32_t ID);
  // "Player" followed by the identity number.
  static std::string UnlockKey(int32_t ID);
  // Characters were once keyed by the identity number of their template's name; now each has
  // its own (from a stable id). For every roster template whose two numbers differ, an unlock
  // and a pick stored under the name's number move to its own, unless the name's number is
  // the own number of a roster character. Returns how many moved. Idempotent.
  static int MigrateCharacterKeys(const std::vector<const Template*>& roster);

  // Tells the preference store what each of these values' keys holds, so that an entry of
  // another kind, a negative count or a time that is no number is found as damage when the
  // file is read. Before LocalPrefs::Open. The keys of the ad cap, the best time and the
  // cloud save live above core: DeclareStoredKeys() of content/content.h declares all of them.
  static void DeclareStoredKeys();

  // Back to the first values, those of a fresh world (tests).
  static void ResetInMemory();
};
