#include "game/services/best_run_replay.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/external_answers.h"
#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/replay.h"
#include "engine/replay_recorder.h"
#include "engine/throwaway_session.h"
#include "engine/world.h"
#include "game/services/time_leaderboard_manager.h"

namespace {

BestRunReplay::Watcher& TheWatcher() { return World::Current().Get<BestRunReplay::Watcher>(); }

struct Tracker {
  ReplayRecorder* recorder = nullptr;
  bool newBest = false;
  bool wasTracking = false;
  float lastTime = 0;
  int64_t runStart = 0;
  bool warned = false;
};

Tracker& TheTracker() { return World::Current().Get<Tracker>(); }

bool FileThere(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

void Save(Tracker& t) {
  if (!t.recorder->IsRecording()) {
    if (!t.warned) Log::Warning("The best run is not recorded: the session recording has stopped");
    t.warned = true;
    return;
  }
  const std::string path = BestRunReplay::Path();
  if (path.empty()) return;
  Replay replay = t.recorder->Snapshot();
  replay.runStart = t.runStart > 0 ? t.runStart : 1;
  // For the viewer's caption; the wall clock is read outside the game's frames.
  if (const TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance())
    replay.bestSeconds = tracker->GetBestTime();
  replay.bestAt = static_cast<int64_t>(std::time(nullptr));
  std::string error;
  if (replay.Save(path, error))
    Log::Debug("Best run recorded to {} (frames {} to {})", path, replay.runStart,
               replay.FrameCount());
  else
    Log::Warning("The best run could not be recorded: " + error);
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
  // Asked with or without a watcher, so a replay reads the answers in the recorded order.
  const bool there =
      ExternalAnswers::Get("best-run", [] { return FileThere(Path()) ? "1" : "0"; }) == "1";
  return there && TheWatcher();
}

bool Watch() {
  const std::string path = Path();
  if (!FileThere(path)) {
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

void Track(ReplayRecorder* recorder) {
  Tracker& t = TheTracker();
  TimeLeaderboardManager::OnNewBestTime->RemoveAll(&t);
  t = Tracker{};
  t.recorder = recorder;
  if (recorder) TimeLeaderboardManager::OnNewBestTime->Add(&t, [&t](int32_t) { t.newBest = true; });
}

void AfterFrame() {
  Tracker& t = TheTracker();
  if (!t.recorder) return;
  // A run starts when the time starts being tracked, or starts again from zero (a restart).
  const TimeLeaderboardManager* tracker = TimeLeaderboardManager::Instance();
  const bool tracking = tracker && tracker->IsTrackingTime();
  const float time = tracker ? tracker->GetCurrentSessionTime() : 0;
  if (tracking && (!t.wasTracking || time < t.lastTime)) t.runStart = t.recorder->FramesRecorded();
  t.wasTracking = tracking;
  t.lastTime = time;
  if (!t.newBest) return;
  t.newBest = false;
  if (ThrowawaySession::Active()) return;  // the demo's runs are no one's best
  Save(t);
}

std::string WatchCaption(const Replay& replay) {
  std::string caption = "REPLAY";
  if (replay.bestAt <= 0) return caption;
  // As the game-over panel writes it.
  caption += " \u00b7 BEST RUN " + TimeLeaderboardManager::FormatTimeSimple(replay.bestSeconds);
  char text[64];
  const std::time_t at = static_cast<std::time_t>(replay.bestAt);
  std::tm local{};
  if (localtime_r(&at, &local) && std::strftime(text, sizeof text, " \u00b7 %d %b %Y", &local))
    caption += text;
  return caption;
}

}  // namespace BestRunReplay
