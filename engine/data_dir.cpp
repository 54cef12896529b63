#include "engine/data_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/data_file.h"
#include "engine/log.h"
#include "engine/world.h"

namespace fs = std::filesystem;

namespace DataDir {

namespace {

// Each world locks its own directory: two games on two threads never close each other's lock.
// A world's teardown drops its lock; the main world's is held until the process ends.
struct LockState {
  int fd = -1;
  LockState() = default;
  LockState(const LockState&) = delete;
  LockState& operator=(const LockState&) = delete;
  ~LockState() {
    if (fd >= 0) ::close(fd);
  }
};
int& LockFd() { return World::Current().Get<LockState>().fd; }

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

OpenResult Open(const std::string& dir) {
  Close();
  OpenResult r;
  if (dir.empty()) {
    r.error = "no data directory is named";
    return r;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    r.error = "cannot create the data directory " + dir + ": " + ec.message();
    return r;
  }
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) {
    r.error = "cannot use the data directory " + dir + ": " + ErrnoText(errno);
    return r;
  }
  if (!S_ISDIR(st.st_mode)) {
    r.error = "the data directory " + dir + " is not a directory";
    return r;
  }
  // Making the lock file proves the directory can be written (as root too, where access()
  // says yes to everything).
  const std::string lockPath = (fs::path(dir) / ".lock").string();
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0600);
  if (fd < 0) {
    r.error = "cannot write in the data directory " + dir + " (" + lockPath +
              "): " + ErrnoText(errno);
    return r;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.error = "cannot lock the data directory " + dir + ": " + lockPath + " is not a regular file";
    return r;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      ::close(fd);
      r.state = State::Busy;
      r.error = "another Rockfall is using the data directory " + dir;
      return r;
    }
    // A file system without locks (some network ones): play on, unguarded, and say so.
    Log::Warning("rockfall: cannot lock the data directory {}: {}; a second game there would "
                 "not be noticed",
                 dir, ErrnoText(err));
  }
  LockFd() = fd;
  DataFile::SetNoticeRoot(dir);
  r.state = State::Ready;
  return r;
}

void Close() {
  int& fd = LockFd();
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace DataDir
