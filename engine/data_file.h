// DataFile: the one way the game reads and writes the files it keeps: the preference store,
// the stand-ins' files (consent, game service, analytics log), recordings and screenshots.
//
// Rules, the same for every file:
// - Regular files only. A directory, FIFO, device, socket or symlink where a data file should
//   be is refused with a message naming it. Nothing blocks: files are opened O_NONBLOCK, then
//   checked with fstat before a byte is read. No symlink is followed, reading or writing
//   (O_NOFOLLOW on the last part of the path; the data directory itself may be a link).
// - Every read is capped, the size checked before reading; JSON nesting is capped too (the
//   parser stops at the depth, so nothing recursive ever sees a deeper tree).
// - Replace() is atomic: a temporary file in the same directory, written, fsynced, closed
//   (checked), renamed over the file, then the directory fsynced. When any step fails the old
//   file is as it was. Temporary files a killed write left behind are removed by
//   RemoveTemporaries().
// - Nothing throws. Results are typed and their message names the file.
//
// Damage: Recover() writes the repaired contents and keeps the damaged original as an aside
// copy with a name of its own (<file>.corrupt-<UTC time>[-n], never replacing an earlier copy),
// in an order where a kill at any moment loses neither.
//
// The session's rules: a file the game could not read is left untouched for the rest of the
// session (LeaveUntouched), and writes to it are refused. What the player must be told (a
// damaged file and where its copy is, a file left alone) is collected as notices, shown once
// on the start menu.
//
// Thread-safe; the analytics worker appends from its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DataFile {

// A preference or service file is a few kilobytes; these leave room and stop a planted
// giant before it is read.
inline constexpr size_t kMaxJsonBytes = size_t{4} << 20;  // 4 MiB
inline constexpr int kMaxJsonDepth = 64;
inline constexpr size_t kMaxRecordingBytes = size_t{256} << 20;  // 256 MiB

enum class Status {
  Ok,          // read whole
  Missing,     // no such file: a first launch
  Damaged,     // read (or sized), but its contents cannot be used: too large, not JSON, too deep
  Unreadable,  // cannot be read: permissions, an I/O error, not a regular file, a symlink
};

struct ReadResult {
  Status status = Status::Missing;
  std::string bytes;  // the contents when Ok, and when Damaged by what they hold
  std::string error;  // when Damaged or Unreadable: names the file and says what is wrong
  bool Ok() const { return status == Status::Ok; }
};

// Reads the whole regular file at `path`, refusing more than `maxBytes`.
ReadResult Read(const std::string& path, size_t maxBytes);

struct JsonResult {
  Status status = Status::Missing;
  nlohmann::json value;  // when Ok
  std::string bytes;     // as for ReadResult
  std::string error;
  bool Ok() const { return status == Status::Ok; }
};

// Read() and then ParseJson(); a file that is not JSON, or nests deeper than `maxDepth`, is
// Damaged.
JsonResult ReadJson(const std::string& path, size_t maxBytes = kMaxJsonBytes,
                    int maxDepth = kMaxJsonDepth);
// Parses `text` as JSON nested at most `maxDepth` deep. False, with why, otherwise.
bool ParseJson(std::string_view text, nlohmann::json& out, std::string& why,
               int maxDepth = kMaxJsonDepth);
// nlohmann's dump, with invalid UTF-8 written as U+FFFD instead of throwing.
std::string DumpJson(const nlohmann::json& value, int indent = 2);

// DumpJson(value, 2) appended to a string the caller keeps: once the string has room,
// nothing allocates (a file saved while the game plays).
class JsonWriter {
 public:
  JsonWriter();
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;
  void Dump(const nlohmann::json& value, std::string& out);
  // `text` as a JSON string (quoted and escaped as a compact dump writes it) appended to `out`.
  void AppendQuoted(std::string_view text, std::string& out);
  // `texts` as a compact JSON array of strings appended to `out`.
  void AppendStrings(const std::vector<std::string>& texts, std::string& out);

 private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
  nlohmann::json text_ = std::string();  // AppendQuoted's value, its storage kept
  std::unique_ptr<nlohmann::detail::serializer<nlohmann::json>> serializer_;
};

struct WriteResult {
  bool ok = false;
  // By the session's rules (the file is left untouched; the player was told): no I/O failure.
  bool refused = false;
  // The file is there already (CreateNew).
  bool exists = false;
  std::string error;  // names the file
  explicit operator bool() const { return ok; }
};

// Replaces `path` atomically with `bytes`. Refused when something other than a regular file
// is in its place, or when the session leaves it untouched. A new file gets `mode`; a
// replaced one keeps its own.
WriteResult Replace(const std::string& path, std::string_view bytes, unsigned mode = 0600);
// Writes `bytes` as a new file at `path`, whole or not at all; `exists` when `path` is taken.
WriteResult CreateNew(const std::string& path, std::string_view bytes, unsigned mode = 0644);
// Whether writes wait for the disk (fsync of the file and of its directory); on by default.
// Only a process whose data directory is thrown away when it ends (a balance run) turns it
// off: its writes stay atomic, but need not outlive a crash of the machine.
void SetDurable(bool durable);

struct RecoverResult {
  bool ok = false;
  std::string asidePath;  // the copy of the damaged original (when ok)
  std::string error;      // names the file; the damaged file is then as it was
};

// Repairs the damaged file at `path`: `repaired` replaces it (or, when nullopt, it is removed)
// and the original is kept under a fresh aside name beside it. Order: the repaired contents
// are written and synced to a temporary file, the original is linked (or copied) to its aside
// name, then the temporary file is renamed over it; a kill between any two steps leaves the
// original, or the repair and the copy.
RecoverResult Recover(const std::string& path, std::optional<std::string_view> repaired);
// Whether `fileName` is an aside copy Recover() made.
bool IsAsideCopy(std::string_view fileName);

// Removes the temporary files that killed writes of `path` left beside it.
void RemoveTemporaries(const std::string& path);

// An open file that lines are appended to (the analytics log), created if missing.
class Appender {
 public:
  Appender() = default;
  ~Appender();
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;

  // Refused like Replace(); a FIFO, device or directory is never opened for writing.
  WriteResult Open(const std::string& path);
  // Writes all of `bytes` at the end of the file.
  WriteResult Append(std::string_view bytes);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// --- the session's rules

// From now on, writes to `path` (a file, or a directory and everything in it) are refused.
void LeaveUntouched(const std::string& path, const std::string& reason);
// Why writes to `path` are refused, or "" when they are not.
std::string WritesRefused(const std::string& path);

// The usual words for what a store found, in the log (an error naming the files) and as a
// notice (naming them relative to the data directory):
// - the damaged file at `path` was repaired (`detail`, e.g. "kept 4 of 5 entries") and its
//   original is kept at `asidePath`; with `keptNothing` the player is told that none of it
//   could be read (a "repaired" store that lost everything would read as nothing lost);
void SayRepaired(std::string_view who, const std::string& path, const std::string& why,
                 const std::string& asidePath, const std::string& detail = "",
                 bool keptNothing = false);
// - `path` cannot be read (or repaired), so it is left untouched for the rest of the session
//   (LeaveUntouched) and the store plays on in memory.
void LeaveUntouchedAndSay(std::string_view who, const std::string& path, const std::string& why);

// A short line for the player, shown on the start menu until MarkNoticesShown(). The same line
// twice is one notice.
void Notify(const std::string& text);
// Notices name files relative to this directory (the data directory).
void SetNoticeRoot(const std::string& dir);
// `path` as a notice names it.
std::string ShownName(const std::string& path);
// The notices not yet shown, in order.
std::vector<std::string> PendingNotices();
// How many notices there have been this session: a change means a new one (no allocation, so
// a display can ask every frame).
size_t NoticeCount();
// The first `count` notices (all by default) are shown and no longer pending.
void MarkNoticesShown(size_t count = SIZE_MAX);

// Forgets the session's rules and notices.
void ResetSessionForTests();
// Called at each step of Recover() ("written", "kept", "renamed"); a test kills the process
// there.
void SetStepHookForTests(std::function<void(std::string_view step)> hook);

}  // namespace DataFile
