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
// only. Each world (engine/world.h) has a store of its own. Calls are serialised by a mutex,
// but the game uses the store from the game-loop thread.
//
// The file is read and written through DataFile (regular files only, capped, atomic). Keys the
// game declares (DeclareKey) are checked as the file is read: an entry of another type, a
// negative count, a time that is not a finite number is damage, never read as a default.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class LocalPrefs {
 public:
  // What the game keeps under a key, checked when the file is read.
  enum class Rule {
    Int,     // any 32-bit integer
    Count,   // an integer of 0 or more (a wallet, a number of ads)
    Float,   // any float
    Time,    // a finite float of 0 or more (seconds)
    String,  // text
  };
  // Declares `key` (or, with `prefix`, every key made of `key` and a decimal number, such as
  // Player12 or Player-3). Declarations outlive Open and Close; declare before Open.
  static void DeclareKey(const std::string& key, Rule rule, bool prefix = false);
  static void ForgetDeclaredKeys();

  // Loads `filePath` (a missing file is an empty store), closing any file open before.
  // Temporary files a killed write left beside it are removed. Never throws.
  // - Damaged (not JSON, too large or deep, an entry that is malformed or breaks its declared
  //   rule): the entries that can be kept are kept (a whole number written as a float for an
  //   integer key keeps its value), the repaired store is written, and the damaged original
  //   is kept as <file>.corrupt-<UTC time>[-n]; logged as an error naming both, and a notice
  //   for the start menu. When the repair cannot be written, the file is left untouched and
  //   the store plays in memory for the session.
  // - Unreadable (permissions, an I/O error, not a regular file, a symlink): left untouched,
  //   the store starts empty in memory and never writes the file this session; said once.
  // A file that cannot be saved (its directory cannot be written) is reported here, once, as
  // the first error of the failing streak.
  static void Open(const std::string& filePath);
  // Flushes if dirty, then forgets the file and every value (back to memory-only).
  static void Close();
  // The open file, or "" when memory-only.
  static const std::string& FilePath();
  // Goes up with every change of the values (a set that changes one, a delete, Open, Close), so
  // a value read every frame can be kept until the store changes.
  static uint64_t Revision();

  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  // The stored string of `key` into `out`'s own storage (no allocation once it has room); false,
  // leaving `out` as it was, when there is none.
  static bool GetStringInto(const std::string& key, std::string& out);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();

  // Writes the store if it has unwritten changes, and waits for the disk: a temporary file in
  // the same directory, fsynced, then renamed over the file. On failure returns false and
  // keeps the values (and the dirty flag) in memory; the error is logged once per run of
  // consecutive failures. True when there was nothing to write, and always in memory-only
  // mode; false while a file left untouched (see Open) has changes that cannot be saved,
  // without a further log line.
  static bool Flush();
  // Called every frame: once the oldest unwritten change is at least 1 s old, the store is
  // handed to the writer thread (engine/queued_file.h), so the frame neither allocates nor
  // waits for the disk. What one call handed over is on disk by the next call, which waits
  // for it if need be: a kill loses at most that second and a frame. After a failed write it
  // waits 1 s before trying again.
  static void Update();
  // Waits until what Update() handed over is on disk, or has failed and been said.
  static void WaitForWrites();
  // Whether there are changes not yet on disk (handed over and still being written too).
  // Setting a key to the value it already has is no change.
  static bool IsDirty();

  // The store as the file holds it (also in memory-only mode): replays digest it.
  static std::string Contents();

  // $XDG_DATA_HOME/rockfall, else $HOME/.local/share/rockfall (DataDir::Open makes it).
  static std::string DefaultDataDir();

  // Replaces the steady clock (seconds) that Update measures with; nullptr restores it.
  static void SetClockForTests(std::function<double()> nowSeconds);
};
