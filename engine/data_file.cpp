/*
 * Reads and writes data files so that a crash or a damaged file costs as little as possible. Whole
 * files are written to a temporary file in the same directory, synced, and only then renamed or
 * linked to their real name, so a reader finds the old contents or the new, not a mix. Reading
 * accepts regular files only and reports failures as a status and a message. One session object,
 * guarded by a mutex, holds the paths that must not be written, the notices to show and a test
 * hook; the writing functions check those paths before they touch a file.
 */
#include "engine/data_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <utility>

#include "engine/log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace DataFile {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// What is in the place of a data file, for a message ("is a directory").
std::string Kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISLNK(mode)) return "a symbolic link (links are not followed)";
  return "not a regular file";
}

// A bare file name has an empty parent path, which the system calls would reject, so it becomes
// the current directory.
std::string DirOf(const std::string& path) {
  const fs::path dir = fs::path(path).parent_path();
  return dir.empty() ? "." : dir.string();
}

std::string NameOf(const std::string& path) { return fs::path(path).filename().string(); }

// For "saves/a.json" this gives ".a.json.tmp-". WriteTemporary and RemoveTemporaries must agree on
// it, or leftovers would not be found.
std::string TemporaryPrefix(const std::string& path) { return "." + NameOf(path) + ".tmp-"; }

void CloseQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// Opens `path` for reading without following a link or blocking on a FIFO or device, and
// makes sure it is a regular file. -1 with `error` set (and `missing` for ENOENT) otherwise.
int OpenRegular(const std::string& path, struct stat& st, bool& missing, std::string& error) {
  missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) {  // nothing there (ENOTDIR: a file on the way)
      missing = true;
      return -1;
    }
    struct stat lst {};
    // ELOOP can also come from too many links in the directories on the way, so lstat confirms
    // that the last name itself is a link before the message says so.
    if (err == ELOOP && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
      error = path + " is " + Kind(lst.st_mode);
    else if (err == ENXIO)  // a socket, or a FIFO/device with nothing behind it
      error = path + " is not a regular file";
    else
      error = "cannot open " + path + ": " + ErrnoText(err);
    return -1;
  }
  // The check is made on the open descriptor and not on the path, so the file examined is the very
  // one that will be read, even if the name is given to another file meanwhile.
  if (::fstat(fd, &st) != 0) {
    error = "cannot examine " + path + ": " + ErrnoText(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + " is " + Kind(st.st_mode);
    ::close(fd);
    return -1;
  }
  // Reads of a regular file do not block anyway; clear the flag so they never return EAGAIN.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// One write may take only part of the bytes, so this loops until all are out and repeats calls
// interrupted by a signal. On false, errno holds the cause, and part of the bytes may already be
// written.
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A write that takes nothing sets no errno; this gives the callers' messages a cause and
      // keeps the loop from spinning.
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// When false, the fsync calls are skipped. Renames still swap files whole for running programs,
// but a power cut may lose recent writes.
std::atomic<bool> gDurable{true};

void SyncDirectory(const std::string& dir) {
  // Makes a rename durable. A failure loses nothing already written (some file systems do not
  // sync directories at all), so it is not reported.
  if (!gDurable) return;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A temporary file beside `path`, written with `bytes`, synced and closed. "" with `error` on
// failure (and nothing left behind).
std::string WriteTemporary(const std::string& path, std::string_view bytes, unsigned mode,
                           std::string& error) {
  // The file must be in the target's own directory, because neither rename nor link can cross file
  // systems. mkostemp overwrites the six X's in place, so afterwards `tmp` holds the real name.
  std::string tmp = (fs::path(DirOf(path)) / (TemporaryPrefix(path) + "XXXXXX")).string();
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a temporary file in " + DirOf(path) + ": " + ErrnoText(errno);
    return "";
  }
  // Builds its message from errno, so the callers below save errno around close, which may change
  // it.
  const auto fail = [&](const char* what) {
    error = std::string(what) + " " + tmp + ": " + ErrnoText(errno);
    ::unlink(tmp.c_str());
    return std::string();
  };
  // mkostemp creates the file for its owner alone; fchmod then sets the wanted mode exactly,
  // without the umask that would narrow a mode given to open.
  if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return fail("cannot set the mode of");
  }
  if (!WriteAll(fd, bytes)) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return fail("cannot write");
  }
  // The data must reach the disk before the caller renames the file; otherwise a crash could leave
  // the real name on a file with missing contents.
  if (gDurable && ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return fail("cannot sync");
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return fail("cannot close");
  return tmp;
}

// Has no colons or spaces, so it fits in a file name, and sorts by time. It is exact only to the
// second, which is why KeepAside may need a number after it.
std::string UtcStamp() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

constexpr std::string_view kAsideMark = ".corrupt-";

// Copies the regular file `from` to the new file `to` (created, never replaced).
bool CopyToNew(const std::string& from, const std::string& to, bool& exists, std::string& error) {
  exists = false;
  struct stat st {};
  bool missing = false;
  const int in = OpenRegular(from, st, missing, error);
  if (in < 0) {
    if (missing) error = "cannot copy " + from + ": it is gone";
    return false;
  }
  const int out =
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    // Tells a name that is already taken from a real failure: KeepAside goes on to its next name
    // only for the former.
    exists = errno == EEXIST;
    error = "cannot create " + to + ": " + ErrnoText(errno);
    ::close(in);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + from + ": " + ErrnoText(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, std::string_view(buf, static_cast<size_t>(n)))) {
      error = "cannot write " + to + ": " + ErrnoText(errno);
      ok = false;
      break;
    }
  }
  ::close(in);
  if (ok && gDurable && ::fsync(out) != 0) {
    error = "cannot sync " + to + ": " + ErrnoText(errno);
    ok = false;
  }
  // A close error is reported only if nothing failed before it, so the first cause is the one
  // kept.
  if (::close(out) != 0 && ok) {
    error = "cannot close " + to + ": " + ErrnoText(errno);
    ok = false;
  }
  // A partial copy is removed, so that it cannot pass for the whole original.
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// Keeps the file at `path` under a fresh aside name as well: a hard link where the file
// system has them (instant, whatever the size), else a copy. "" with `error` on failure.
std::string KeepAside(const std::string& path, std::string& error) {
  const std::string base = path + std::string(kAsideMark) + UtcStamp();
  // The first try has no number, the next ends in "-2", and so on up to "-1000".
  for (int n = 1; n <= 1000; ++n) {
    const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
    if (::link(path.c_str(), aside.c_str()) == 0) return aside;
    const int err = errno;
    if (err == EEXIST) continue;
    // These four errors mean that a hard link is not possible here though a copy may be; any other
    // error ends the attempt.
    if (err != EPERM && err != EXDEV && err != EOPNOTSUPP && err != EMLINK) {
      error = "cannot keep a copy of " + path + " as " + aside + ": " + ErrnoText(err);
      return "";
    }
    bool exists = false;
    if (CopyToNew(path, aside, exists, error)) return aside;
    // If the name was taken between the link and the copy, the loop tries the next one. For other
    // failures CopyToNew has already filled in `error`.
    if (!exists) return "";
  }
  error = "cannot keep a copy of " + path + ": every aside name up to " + base + "-1000 is taken";
  return "";
}

struct Session {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> untouched;  // path, reason
  std::vector<std::string> notices;
  // How many notices, counted from the front, have been shown. Notices are only appended during a
  // session, so the count stays a valid index.
  size_t shown = 0;
  std::string noticeRoot;
  std::function<void(std::string_view)> stepHook;
};

Session& S() {
  static Session* s = new Session();  // used by static destructors that still save
  return *s;
}

// Works on the text alone: "a/./b/" and "a/b" become equal, but links are not resolved and a
// relative path never equals its absolute form. The size test below keeps a lone "/" whole.
std::string Normal(const std::string& path) {
  std::string p = fs::path(path).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

void Step(std::string_view name) {
  // The hook is copied out and called after the lock is released, because it may call functions
  // here that take the same mutex, which is not recursive.
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard lock(S().mutex);
    hook = S().stepHook;
  }
  if (hook) hook(name);
}

// The reason `path` may not be written, from the session's rules or from what is in its place.
std::string Refusal(const std::string& path) {
  // The session's rules come first, so their reason is the one given. A path with nothing there
  // passes, since a first save has to create the file.
  if (std::string why = WritesRefused(path); !why.empty()) return why;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return path + " is " + Kind(st.st_mode) + "; it is left as it is";
  return "";
}

}  // namespace

ReadResult Read(const std::string& path, size_t maxBytes) {
  ReadResult r;
  struct stat st {};
  bool missing = false;
  const int fd = OpenRegular(path, st, missing, r.error);
  if (fd < 0) {
    r.status = missing ? Status::Missing : Status::Unreadable;
    return r;
  }
  const auto tooLarge = [&](uintmax_t size) {
    r.status = Status::Damaged;
    r.bytes.clear();
    r.error = path + " is too large (" + std::to_string(size) + " bytes; at most " +
              std::to_string(maxBytes) + " are read)";
  };
  // Checked before the buffer is made, so a huge file costs no memory.
  if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
    tooLarge(static_cast<uintmax_t>(st.st_size));
    ::close(fd);
    return r;
  }
  // One byte more than fstat says, so the read that finds the end needs no second buffer, and
  // one beyond the cap tells a file that grew since.
  r.bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t done = 0;
  for (;;) {
    // Only a file that grew since fstat gets here. A full buffer of 101 bytes becomes 4298, and
    // the limit of maxBytes + 1 still leaves room for the byte that proves the file too large.
    if (done == r.bytes.size()) r.bytes.resize(std::min(maxBytes + 1, done * 2 + 4096));
    const ssize_t n = ::read(fd, r.bytes.data() + done, r.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.status = Status::Unreadable;
      r.error = "cannot read " + path + ": " + ErrnoText(errno);
      r.bytes.clear();
      ::close(fd);
      return r;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    if (done > maxBytes) {
      tooLarge(done);
      ::close(fd);
      return r;
    }
  }
  ::close(fd);
  r.bytes.resize(done);
  r.status = Status::Ok;
  return r;
}

bool ParseJson(std::string_view text, json& out, std::string& why, int maxDepth) {
  bool tooDeep = false;
  const json::parser_callback_t limit = [&](int depth, json::parse_event_t event, json&) {
    // The outermost value starts at depth 0, so with maxDepth 2 the text [[1]] passes, while the
    // third bracket of [[[1]]] arrives at depth 2 and is cut off.
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= maxDepth) {
      tooDeep = true;
      return false;  // the deeper part is skipped, never built
    }
    return true;
  };
  try {
    json parsed = json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/false);
    // Skipping the deep part can leave a value that looks whole, so this flag must fail the parse.
    // `out` is assigned only on full success and keeps its old value otherwise.
    if (tooDeep) {
      why = "nested more than " + std::to_string(maxDepth) + " levels deep";
      return false;
    }
    if (parsed.is_discarded()) {
      why = "not valid JSON";
      return false;
    }
    out = std::move(parsed);
    return true;
  } catch (const std::exception& e) {
    why = std::string("not readable as JSON: ") + e.what();
    return false;
  }
}

JsonResult ReadJson(const std::string& path, size_t maxBytes, int maxDepth) {
  ReadResult raw = Read(path, maxBytes);
  JsonResult r;
  r.status = raw.status;
  r.error = std::move(raw.error);
  // The bytes go into the result even when parsing fails below, so a caller can still look for
  // something to rescue in a damaged file.
  r.bytes = std::move(raw.bytes);
  if (r.status != Status::Ok) return r;
  std::string why;
  // An empty file would fail to parse anyway; the separate case gives a clearer message.
  if (r.bytes.empty()) {
    why = "empty";
  } else if (ParseJson(r.bytes, r.value, why, maxDepth)) {
    return r;
  }
  r.status = Status::Damaged;
  r.error = path + " is " + why;
  return r;
}

std::string DumpJson(const json& value, int indent) {
  // Text that is not valid UTF-8 gets replacement characters; with the default handler dump would
  // throw.
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

// Lets one long-lived serializer write to a different string on each call. `out` is set only while
// a dump runs, so the serializer must not be used outside the methods below.
struct JsonWriter::Sink : nlohmann::detail::output_adapter_protocol<char> {
  std::string* out = nullptr;
  void write_character(char c) override { out->push_back(c); }
  void write_characters(const char* s, std::size_t n) override { out->append(s, n); }
};

JsonWriter::JsonWriter()
    : sink_(std::make_shared<Sink>()),
      serializer_(std::make_unique<nlohmann::detail::serializer<json>>(
          sink_, ' ', json::error_handler_t::replace)) {
  text_.get_ref<std::string&>().reserve(256);
}

JsonWriter::~JsonWriter() = default;

void JsonWriter::Dump(const json& value, std::string& out) {
  sink_->out = &out;
  // Pretty-printed with an indent of 2, and non-ASCII characters are written as they are. The text
  // is added to `out`, which is not cleared first.
  serializer_->dump(value, true, false, 2);
  sink_->out = nullptr;
}

void JsonWriter::AppendQuoted(std::string_view text, std::string& out) {
  // The serializer takes only JSON values, so the text is copied into one string value kept for
  // this purpose, whose buffer is reused from call to call.
  text_.get_ref<std::string&>().assign(text);
  sink_->out = &out;
  serializer_->dump(text_, false, false, 0);
  sink_->out = nullptr;
}

void JsonWriter::AppendStrings(const std::vector<std::string>& texts, std::string& out) {
  out.push_back('[');
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendQuoted(texts[i], out);
  }
  out.push_back(']');
}

void SetDurable(bool durable) { gDurable = durable; }

WriteResult Replace(const std::string& path, std::string_view bytes, unsigned mode) {
  WriteResult r;
  if (std::string why = Refusal(path); !why.empty()) {
    r.refused = true;
    r.error = "not saved: " + why;
    return r;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;  // keep the file's own
  const std::string tmp = WriteTemporary(path, bytes, mode, r.error);
  if (tmp.empty()) {
    r.error = "cannot save " + path + ": " + r.error;
    return r;
  }
  // The rename replaces the old file in one step. If it fails, the old file is untouched and only
  // the temporary has to go.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    r.error = "cannot save " + path + ": cannot rename " + tmp + " onto it: " + ErrnoText(errno);
    ::unlink(tmp.c_str());
    return r;
  }
  // The rename is a change to the directory, so syncing the file alone would not make it last.
  SyncDirectory(DirOf(path));
  r.ok = true;
  return r;
}

WriteResult CreateNew(const std::string& path, std::string_view bytes, unsigned mode) {
  WriteResult r;
  // Only the session's rules are asked here: whatever already has the name, a link or directory
  // included, makes the link call below fail with EEXIST.
  if (std::string why = WritesRefused(path); !why.empty()) {
    r.refused = true;
    r.error = "not saved: " + why;
    return r;
  }
  const std::string tmp = WriteTemporary(path, bytes, mode, r.error);
  if (tmp.empty()) {
    r.error = "cannot save " + path + ": " + r.error;
    return r;
  }
  // A link fails when the name is taken, so an existing file is never replaced.
  if (::link(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    r.exists = err == EEXIST;
    r.error = r.exists ? path + " exists already" : "cannot save " + path + ": " + ErrnoText(err);
    ::unlink(tmp.c_str());
    return r;
  }
  ::unlink(tmp.c_str());
  SyncDirectory(DirOf(path));
  r.ok = true;
  return r;
}

// Writes the repaired bytes to a temporary file, gives the original a second name, and only then
// puts the repaired file in its place. Stopping between any two steps therefore leaves the
// original under at least one name. Without `repaired` the damaged file is only moved to its aside
// name.
RecoverResult Recover(const std::string& path, std::optional<std::string_view> repaired) {
  RecoverResult r;
  if (std::string why = WritesRefused(path); !why.empty()) {
    r.error = "cannot repair " + path + ": " + why;
    return r;
  }
  std::string tmp;
  if (repaired) {
    struct stat st {};
    const unsigned mode = ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0600;
    tmp = WriteTemporary(path, *repaired, mode, r.error);
    if (tmp.empty()) {
      r.error = "cannot repair " + path + ": " + r.error;
      return r;
    }
  }
  Step("written");
  r.asidePath = KeepAside(path, r.error);
  if (r.asidePath.empty()) {
    if (!tmp.empty()) ::unlink(tmp.c_str());
    r.error = "cannot repair " + path + ": " + r.error;
    return r;
  }
  Step("kept");
  // When removing, ENOENT counts as success, since the aim is that nothing is left at the path.
  const bool done = repaired ? ::rename(tmp.c_str(), path.c_str()) == 0
                             : ::unlink(path.c_str()) == 0 || errno == ENOENT;
  if (!done) {
    r.error = "cannot repair " + path + ": " + ErrnoText(errno);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    ::unlink(r.asidePath.c_str());  // the original is still in place
    r.asidePath.clear();
    return r;
  }
  SyncDirectory(DirOf(path));
  Step("renamed");
  r.ok = true;
  return r;
}

bool IsAsideCopy(std::string_view fileName) {
  return fileName.find(kAsideMark) != std::string_view::npos;
}

// Deletes what interrupted writes of `path` left behind. Call it only when no write of that path
// is under way, since the temporary file of a running one matches as well.
void RemoveTemporaries(const std::string& path) {
  const std::string dir = DirOf(path);
  const std::string prefix = TemporaryPrefix(path);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.substr(0, prefix.size()) == prefix) stale.emplace_back(name);
  }
  ::closedir(d);
  // Deleting waits until the listing is closed, as changing a directory while reading it may
  // affect which entries are returned.
  for (const std::string& name : stale) {
    const std::string p = (fs::path(dir) / name).string();
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(p.c_str());
  }
}

// --- Appender

Appender::~Appender() { Close(); }

WriteResult Appender::Open(const std::string& path) {
  Close();
  WriteResult r;
  // Set before any check, so that an Append after a failed Open can still name the file.
  path_ = path;
  if (std::string why = Refusal(path); !why.empty()) {
    r.refused = true;
    r.error = "not written: " + why;
    return r;
  }
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    const int err = errno;
    r.error = err == ENXIO ? path + " is not a regular file"
                           : "cannot open " + path + ": " + ErrnoText(err);
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.error = path + " is " + Kind(st.st_mode);
    ::close(fd);
    return r;
  }
  // O_NONBLOCK was needed only to keep open from waiting on a FIFO; writes to the regular file
  // should not carry it.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  r.ok = true;
  return r;
}

WriteResult Appender::Append(std::string_view bytes) {
  WriteResult r;
  if (fd_ < 0) {
    r.error = "cannot write " + path_ + ": it is not open";
    return r;
  }
  // The bytes are not synced, and a failure may leave the first part of them in the file. The file
  // stays open either way.
  if (!WriteAll(fd_, bytes)) {
    r.error = "cannot write " + path_ + ": " + ErrnoText(errno);
    return r;
  }
  r.ok = true;
  return r;
}

void Appender::Close() {
  CloseQuietly(fd_);
  // Makes a second Close do nothing, and a later Append report that the file is not open.
  fd_ = -1;
}

// --- the session's rules

void LeaveUntouched(const std::string& path, const std::string& reason) {
  std::lock_guard lock(S().mutex);
  S().untouched.emplace_back(Normal(path), reason);
}

std::string WritesRefused(const std::string& path) {
  const std::string p = Normal(path);
  std::lock_guard lock(S().mutex);
  for (const auto& [where, reason] : S().untouched) {
    // A rule covers the path itself and everything beneath it: "/d/a" covers "/d/a/x" but not
    // "/d/ab", because a slash must follow the match. The root already ends in its slash, so it is
    // a case of its own.
    const bool inside =
        p == where || (p.size() > where.size() && p.compare(0, where.size(), where) == 0 &&
                       (where == "/" || p[where.size()] == '/'));
    if (inside) return reason;
  }
  return "";
}

void SayRepaired(std::string_view who, const std::string& path, const std::string& why,
                 const std::string& asidePath, const std::string& detail, bool keptNothing) {
  Log::Error("{}: {}; repaired it{} and kept the damaged file as {}", who, why,
             detail.empty() ? "" : " (" + detail + ")", asidePath);
  // The copy is beside the file: its own name says where.
  Notify(ShownName(path) + " was damaged: " +
         (keptNothing ? "none of it could be read; " : "repaired, ") + "the original is kept as " +
         fs::path(asidePath).filename().string());
}

void LeaveUntouchedAndSay(std::string_view who, const std::string& path, const std::string& why) {
  // The reason stored here is what later saves report after "not saved: ". ShownName,
  // LeaveUntouched and Notify each take the session's lock themselves, so none of them may be
  // called while holding it.
  LeaveUntouched(path, ShownName(path) + " is left as it was found");
  Log::Error(
      "{}: {}. It is left as it is and nothing is saved to it this session; playing on "
      "from memory.",
      who, why);
  Notify(ShownName(path) + " cannot be used: it is left as it is, and nothing is saved to it");
}

void SetNoticeRoot(const std::string& dir) {
  std::lock_guard lock(S().mutex);
  S().noticeRoot = dir.empty() ? "" : Normal(dir);
}

std::string ShownName(const std::string& path) {
  const std::string p = Normal(path);
  std::string root;
  {
    std::lock_guard lock(S().mutex);
    root = S().noticeRoot;
  }
  // With the root "/d", the path "/d/saves/a.json" is shown as "saves/a.json"; a path outside the
  // root is shown by its file name alone.
  if (!root.empty() && p.size() > root.size() + 1 && p.compare(0, root.size(), root) == 0 &&
      p[root.size()] == '/')
    return p.substr(root.size() + 1);
  return fs::path(p).filename().string();
}

void Notify(const std::string& text) {
  std::lock_guard lock(S().mutex);
  auto& n = S().notices;
  // A text already in the list is not added again, even after it was shown, so a fault that keeps
  // recurring is announced once per session.
  if (std::find(n.begin(), n.end(), text) == n.end()) n.push_back(text);
}

std::vector<std::string> PendingNotices() {
  std::lock_guard lock(S().mutex);
  const auto& n = S().notices;
  // Reading does not mark anything as shown; that happens only through MarkNoticesShown, so
  // notices not yet displayed are returned again.
  return std::vector<std::string>(n.begin() + static_cast<std::ptrdiff_t>(S().shown), n.end());
}

size_t NoticeCount() {
  std::lock_guard lock(S().mutex);
  return S().notices.size();
}

void MarkNoticesShown(size_t count) {
  std::lock_guard lock(S().mutex);
  // The count is held to the list's size and never goes back: with 5 notices and 3 shown, a count
  // of 2 leaves 3 and a count of 9 gives 5.
  S().shown = std::max(S().shown, std::min(count, S().notices.size()));
}

void ResetSessionForTests() {
  // Clears the rules and notices but leaves the step hook, which has its own setter.
  std::lock_guard lock(S().mutex);
  S().untouched.clear();
  S().notices.clear();
  S().shown = 0;
  S().noticeRoot.clear();
}

void SetStepHookForTests(std::function<void(std::string_view step)> hook) {
  std::lock_guard lock(S().mutex);
  S().stepHook = std::move(hook);
}

}  // namespace DataFile
