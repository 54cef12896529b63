/*
 * Looks for the recorded best run beside the preference file and hands its path to a replaceable
 * callback that shows it. Available checks quietly; Watch repeats the checks, logs which one
 * failed and passes on the callback's verdict.
 */
#include "game/core/best_run_replay.h"

#include <filesystem>
#include <system_error>

#include "engine/local_prefs.h"
#include "engine/log.h"

namespace {
BestRunReplay::Watcher& TheWatcher() {
  // Built on first use, so SetWatcher works even during another file's static initialisation.
  static BestRunReplay::Watcher watcher;
  return watcher;
}
}  // namespace

namespace BestRunReplay {

void SetWatcher(Watcher watcher) { TheWatcher() = std::move(watcher); }

std::string Path() {
  // The preference file sits in the data directory; no file open means no data directory.
  const std::string& prefs = LocalPrefs::FilePath();
  if (prefs.empty()) return {};
  return (std::filesystem::path(prefs).parent_path() / "best-run.rfreplay").string();
}

bool Available() {
  if (!TheWatcher()) return false;
  const std::string path = Path();
  std::error_code ec;
  // With the error code, a file that cannot be queried gives false instead of throwing.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool Watch() {
  const std::string path = Path();
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    Log::Warning("No best run is recorded yet");
    return false;
  }
  if (!TheWatcher()) {
    Log::Warning("Watching a recorded run is not possible here");
    return false;
  }
  if (!TheWatcher()(path)) {
    Log::Warning("The best run could not be shown: " + path);
    return false;
  }
  return true;
}

}  // namespace BestRunReplay
