#include "platform/sdk/services_options.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <optional>

#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/world.h"
#include "game/services/analytics_sdk.h"
#include "game/services/game_service_manager.h"
#include "game/services/game_service_platform_base.h"
#include "game/services/game_services_sdk.h"
#include "platform/sdk/analytics_stand_in.h"
#include "game/services/best_run_replay.h"
#include "engine/main_thread.h"
#include "platform/sdk/game_service_screens.h"
#include "platform/sdk/game_service_stand_in.h"
#include "platform/sdk/online_client.h"
#include "platform/sdk/online_sync.h"

namespace {

using GamesSdk::SavedGameRequestStatus;
using Status = AnalyticsSdk::DependencyStatus;

// Built on the first call and kept for the run. The keys are both the words the three failure
// options accept and the ones RequestFailure looks up, so a new entry here reaches both.
const std::map<std::string, SavedGameRequestStatus>& RequestFailures() {
  static const std::map<std::string, SavedGameRequestStatus> m{
      {"timeout", SavedGameRequestStatus::TimeoutError},
      {"internal", SavedGameRequestStatus::InternalError},
      {"auth", SavedGameRequestStatus::AuthenticationError},
      {"bad-input", SavedGameRequestStatus::BadInputError}};
  return m;
}

const std::map<std::string, Status>& DependencyStatuses() {
  static const std::map<std::string, Status> m{
      {"available", Status::Available},
      {"disabled", Status::UnavailableDisabled},
      {"invalid", Status::UnavailableInvalid},
      {"missing", Status::UnavailableMissing},
      {"permission", Status::UnavailablePermission},
      {"update-required", Status::UnavailableUpdaterequired},
      {"updating", Status::UnavailableUpdating},
      {"other", Status::UnavailableOther}};
  return m;
}

// A std::map is walked in key order, so the names come out sorted: the request failures give auth,
// bad-input, internal, timeout.
std::vector<std::string> Keys(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : map) keys.push_back(k);
  return keys;
}

// Maps "timeout" to TimeoutError, for example; a name not in the table gives nullopt, which leaves
// that request without a forced failure.
std::optional<SavedGameRequestStatus> RequestFailure(const std::string& name) {
  const auto it = RequestFailures().find(name);
  if (it == RequestFailures().end()) return std::nullopt;
  return it->second;
}

// A file that cannot be opened and an empty one both give an empty string, so the caller needs a
// single test. Binary mode keeps the bytes of the recording as they are on disk.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sends on what the local service took.
class OnlineMirror : public GameServiceStandIn::Mirror {
 public:
  explicit OnlineMirror(std::weak_ptr<OnlineSync> sync) : sync_(std::move(sync)) {}
  void ScoreStored(const std::string& leaderboardId, int64_t score) override {
    // The recording of the run that set this time is saved after the frame that set it: take
    // it at the start of the next one.
    MainThread::Post([sync = sync_, leaderboardId, score] {
      // Locked when the posted call runs, not when the score was stored: the sync may have been
      // finished in between, and then the score is dropped here.
      auto s = sync.lock();
      if (!s) return;
      std::string recording = ReadWhole(BestRunReplay::Path());
      if (recording.empty()) {
        Log::Warning("OnlineSync: no recording of the run of {} ms, so the server cannot prove "
                     "it; it is not sent",
                     score);
        return;
      }
      s->SubmitScore(leaderboardId, score, std::move(recording));
    });
  }
  // Unlike a score, a step carries all that is sent, so it is handed on at once instead of waiting
  // for the next frame.
  void Incremented(const std::string& achievementId, int32_t steps) override {
    if (auto s = sync_.lock()) s->Increment(achievementId, steps);
  }
  void ProgressReported(const std::string& achievementId, double percent) override {
    if (auto s = sync_.lock()) s->Progress(achievementId, percent);
  }
  void SaveCommitted(const std::string& filename, const std::string& data,
                     const std::string& description, double playedSeconds) override {
    if (auto s = sync_.lock()) s->Save(filename, data, description, playedSeconds);
  }

 private:
  // Weak, so that the service holding this mirror does not keep the sync alive once
  // FinishOnlineService has let go of it.
  std::weak_ptr<OnlineSync> sync_;
};

// One per world: each game shares through its own.
struct OnlineServiceSlot {
  std::shared_ptr<OnlineSync> sync;
};
// Returns a reference to the slot itself: installation stores into it and FinishOnlineService
// moves out of it.
std::shared_ptr<OnlineSync>& OnlineService() {
  return World::Current().Get<OnlineServiceSlot>().sync;
}

}  // namespace

// Judges the options together, which the parser's checks on single options cannot do, and returns
// the first problem found. A server URL with "local" is refused, and so is "online" without one;
// only "online" with a URL gets as far as the check of the URL itself.
std::string ServicesOptionsProblem(const ServicesStandInOptions& o) {
  if (o.gameService != "online")
    // Without it the server would be silently unused: a player would believe they were online.
    return o.serverUrl.empty() ? "" : "--server is for --game-service online";
  // Settled at compile time: without worker threads, "online" is refused whatever the URL.
  if constexpr (!MainThread::kWorkerThreads)
    return "--game-service online needs a worker thread, which the browser build has not";
  if (o.serverUrl.empty()) return "--game-service online needs --server URL";
  return ServerUrlProblem(o.serverUrl);
}

// Moving the pointer out empties the slot before Finish runs, so a second call finds nothing to
// do.
void FinishOnlineService(double seconds) {
  if (std::shared_ptr<OnlineSync> sync = std::move(OnlineService())) sync->Finish(seconds);
}

// The parser writes straight into the fields of `o`, so an option left out keeps the default it
// has there.
void AddServicesOptions(CLI::App& app, ServicesStandInOptions& o) {
  app.add_option("--game-service", o.gameService,
                 "Game service: local (a local service in the data directory), online (the "
                 "same, shared through rockfall-server at --server) or none")
      ->check(CLI::IsMember({"local", "online", "none"}));
  app.add_option("--server", o.serverUrl,
                 "URL of rockfall-server for --game-service online (https://, or http:// on "
                 "this machine)");
  app.add_option("--gs-delay", o.answerDelay, "Seconds before the game service answers")
      ->check(CLI::Range(0.0f, 10.0f));
  app.add_option("--gs-player", o.playerName, "Name of the local game-service player");
  app.add_option("--gs-sign-in", o.signIn, "Sign-in answer: ok, cancel or error")
      ->check(CLI::IsMember({"ok", "cancel", "error"}));
  const std::vector<std::string> failures = Keys(RequestFailures());
  app.add_option("--gs-open-fail", o.openFailure, "Saved-game opens fail with this status")
      ->check(CLI::IsMember(failures));
  app.add_option("--gs-commit-fail", o.commitFailure, "Saved-game commits fail with this status")
      ->check(CLI::IsMember(failures));
  app.add_option("--gs-read-fail", o.readFailure, "Saved-game reads fail with this status")
      ->check(CLI::IsMember(failures));
  app.add_option("--gs-read-data", o.readData,
                 "What a successful saved-game read brings: stored, no-bytes or empty-bytes")
      ->check(CLI::IsMember({"stored", "no-bytes", "empty-bytes"}));
  app.add_flag("--gs-list-fail", o.achievementListFails, "The achievement list fails to load");
  app.add_flag("--gs-reports-fail", o.reportsFail, "Scores and achievement progress are refused");
  app.add_option("--analytics-status", o.analyticsStatus,
                 "Outcome of the analytics dependency check")
      ->check(CLI::IsMember(Keys(DependencyStatuses())));
  app.add_option("--analytics-delay", o.analyticsDelay,
                 "Seconds the analytics dependency check takes")
      ->check(CLI::Range(0.0f, 60.0f));
}

void InstallServicesStandIns(const ServicesStandInOptions& o, const std::string& dataDir,
                             bool replaying) {
  using GameServices::GameServiceManager;
  // Ends the sync of an earlier installation in this world without giving it time to send;
  // otherwise it would still be in the slot while its replacement is set up.
  FinishOnlineService(0);

  if (o.gameService == "none") {
    GamesSdk::Install(nullptr);
    GameServiceManager::SetBackendFactory(
        [] { return std::make_shared<GameServices::GameServicePlatformBase>(); });
  } else {
    GameServiceStandIn::Options options;
    options.dataDir = dataDir;
    options.catalogue = GameServiceStandIn::CatalogueFromResources();
    options.playerName = o.playerName;
    options.answerDelaySeconds = o.answerDelay;
    std::shared_ptr<GameServiceStandIn> service = GameServiceStandIn::Create(std::move(options));
    // The failures are set before the service is installed. Sign-in "ok" and read data "stored"
    // match none of the tests below and leave the defaults alone.
    GameServiceStandIn::Failures& f = service->failures;
    if (o.signIn == "cancel") f.signIn = GamesSdk::SignInStatus::Canceled;
    if (o.signIn == "error") f.signIn = GamesSdk::SignInStatus::InternalError;
    f.open = RequestFailure(o.openFailure);
    f.commit = RequestFailure(o.commitFailure);
    f.read = RequestFailure(o.readFailure);
    if (o.readData == "no-bytes") f.readData = GameServiceStandIn::Failures::ReadData::NoBytes;
    if (o.readData == "empty-bytes")
      f.readData = GameServiceStandIn::Failures::ReadData::EmptyBytes;
    f.achievementList = o.achievementListFails;
    f.reports = o.reportsFail;
    if (o.gameService == "online") {
      // Stays null in a replay, so the test below takes the local-only branch without creating a
      // sync at all.
      std::shared_ptr<OnlineSync> sync;
      if (!replaying)
        sync = std::make_shared<OnlineSync>(OnlineSync::Options{
            .serverUrl = o.serverUrl, .dataDir = dataDir, .displayName = o.playerName});
      if (!sync || !sync->Usable()) {
        // A replay, or no identity this device may use (the sync said why): the local
        // service alone.
        service->Screens().UseSharedBoards(nullptr);
      } else {
        service->mirror = std::make_shared<OnlineMirror>(sync);
        // The screen's callback holds a weak reference too; if the sync is gone by the time a
        // board is asked for, onDone still gets an answer, an empty one, rather than being left
        // waiting.
        std::weak_ptr<OnlineSync> weak = sync;
        service->Screens().UseSharedBoards(
            [weak](const std::string& id,
                   std::function<void(const std::optional<SharedBoard>&)> onDone) {
              if (auto s = weak.lock())
                s->FetchBoard(id, 7, std::move(onDone));
              else
                onDone(std::nullopt);
            });
        sync->Start();
        Log::Info("OnlineSync: the game service is shared through {}", o.serverUrl);
        // This store keeps the sync alive after the block ends, since the mirror and the callback
        // hold it weakly. It comes last because the move leaves the local pointer empty.
        OnlineService() = std::move(sync);
      }
    }
    // Installed only now, with its failures, mirror and boards in place, because the move gives up
    // the local pointer.
    GamesSdk::Install(std::move(service));
    GameServiceManager::SetBackendFactory(nullptr);  // the Android backend over the stand-in
  }

  AnalyticsStandIn::Options analytics;
  // Analytics is set up the same way for each game-service choice. Without a data directory the
  // log file stays unset.
  if (!dataDir.empty())
    analytics.logFile = (std::filesystem::path(dataDir) / "analytics.log").string();
  const auto status = DependencyStatuses().find(o.analyticsStatus);
  // The parser admits only names from the table, but a test can fill in the options directly; an
  // unknown name there counts as Available.
  analytics.status = status != DependencyStatuses().end() ? status->second : Status::Available;
  analytics.checkDelaySeconds = o.analyticsDelay;
  AnalyticsSdk::Install(std::make_shared<AnalyticsStandIn>(std::move(analytics)));
}

void FlushServicesStandIns() {
  if (auto* local = dynamic_cast<GameServiceStandIn*>(GamesSdk::Get().get())) local->FlushFiles();
}

void ShutdownServicesStandIns() {
  // The local service writes a change once it is a second old: what the last second changed
  // (a run's first achievement step, a new best score) goes to disk now, whoever still holds
  // the service.
  FlushServicesStandIns();
  // What the online service has not sent yet gets a few seconds, and stays on disk for the next
  // start if the server does not take it.
  FinishOnlineService(5);
  std::shared_ptr<AnalyticsSdk::ISdk> sdk = AnalyticsSdk::Get();
  AnalyticsSdk::Install(nullptr);  // no new calls from here on
  // Joined here, on this thread: were the last reference dropped on a worker (inside its
  // completion handler), that worker could not join itself and would outlive the process.
  if (auto* standIn = dynamic_cast<AnalyticsStandIn*>(sdk.get())) standIn->Stop();
}
