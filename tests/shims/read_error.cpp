// Preloaded into the game by the data-file scenarios (LD_PRELOAD): every read of the file whose
// path ends with $ROCKFALL_READ_ERROR fails with EIO, as a failing disk would. Nothing else
// changes.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);

bool IsTheFile(int fd) {
  const char* suffix = std::getenv("ROCKFALL_READ_ERROR");
  if (!suffix || !*suffix) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const size_t len = static_cast<size_t>(n), want = std::strlen(suffix);
  return len >= want && std::strcmp(path + len - want, suffix) == 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t count) {
  static const ReadFn real = reinterpret_cast<ReadFn>(::dlsym(RTLD_NEXT, "read"));
  if (IsTheFile(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, count);
}
