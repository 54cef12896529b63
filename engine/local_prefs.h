// The key-value preference store: ints, floats and texts by key, kept in one JSON file that is
// replaced atomically, so a crash leaves either the old or the new file, never a torn one.
//
// File layout: one object, key -> typed entry, keys sorted:
//   {
//     "BestTimeSeconds": {"type": "float", "value": 42.5},
//     "GemsAll": {"type": "int", "value": 120},
//     "LastAdDate": {"type": "string", "value": "2024-06-01"}
//   }
// "int" holds a 32-bit integer; "float" a number, or "NaN", "Infinity", "-Infinity" (JSON has
// no literal for them); "string" UTF-8 text (bytes that are not valid UTF-8 are written as
// U+FFFD).
//
// Reading a key with the getter of another type returns the default, as for an absent key;
// a setter replaces the entry whatever type it had. Without Open() the store lives in memory
// only. Calls are serialised by a mutex, but the game uses the store from the game-loop thread.
#pragma once

#include <functional>
#include <string>

class LocalPrefs {
 public:
  // Loads `filePath` (a missing file is an empty store), closing any file open before. A
  // corrupt or unreadable file is moved aside to <file>.corrupt-<UTC time>, logged as an
  // error naming both paths, and the store starts empty. Entries that are malformed in an
  // otherwise sound file are dropped and logged the same way; the rest are kept and the
  // original is moved aside too. Temporary files that a killed write left beside it are
  // removed. A file that cannot be saved (its directory cannot be made or written) is
  // reported here, once, as the first error of the failing streak. Never throws.
  static void Open(const std::string& filePath);
  // Flushes if dirty, then forgets the file and every value (back to memory-only).
  static void Close();
  // The open file, or "" when memory-only.
  static const std::string& FilePath();

  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();

  // Writes the store if it has unwritten changes: a temporary file in the same directory,
  // fsynced, then renamed over the file. On failure returns false and keeps the values (and
  // the dirty flag) in memory; the error is logged once per run of consecutive failures.
  // True when there was nothing to write, and always in memory-only mode.
  static bool Flush();
  // Called every frame: flushes once the oldest unwritten change is at least 1 s old. After
  // a failed write it waits 1 s before trying again.
  static void Update();
  // Whether there are changes not yet written. Setting a key to the value it already has is
  // no change.
  static bool IsDirty();

  // The store as the file holds it (also in memory-only mode): replays digest it.
  static std::string Contents();

  // $XDG_DATA_HOME/rockfall, else $HOME/.local/share/rockfall; created if missing.
  static std::string DefaultDataDir();

  // Replaces the steady clock (seconds) that Update measures with; nullptr restores it.
  static void SetClockForTests(std::function<double()> nowSeconds);
};
