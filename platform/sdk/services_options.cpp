#include "platform/sdk/services_options.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "engine/log.h"
#include "game/services/analytics_sdk.h"
#include "game/services/game_service_manager.h"
#include "game/services/game_service_platform_base.h"
#include "game/services/game_services_sdk.h"
#include "platform/sdk/analytics_stand_in.h"
#include "platform/sdk/game_service_stand_in.h"

namespace {

using GamesSdk::SavedGameRequestStatus;
using Status = AnalyticsSdk::DependencyStatus;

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

std::vector<std::string> Keys(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : map) keys.push_back(k);
  return keys;
}

std::optional<SavedGameRequestStatus> RequestFailure(const std::string& name) {
  const auto it = RequestFailures().find(name);
  if (it == RequestFailures().end()) return std::nullopt;
  return it->second;
}

}  // namespace

void AddServicesOptions(CLI::App& app, ServicesStandInOptions& o) {
  app.add_option("--game-service", o.gameService,
                 "Game service: local (a local service in the data directory) or none")
      ->check(CLI::IsMember({"local", "none"}));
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

void InstallServicesStandIns(const ServicesStandInOptions& o, const std::string& dataDir) {
  using GameServices::GameServiceManager;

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
    GamesSdk::Install(std::move(service));
    GameServiceManager::SetBackendFactory(nullptr);  // the Android backend over the stand-in
  }

  AnalyticsStandIn::Options analytics;
  if (!dataDir.empty())
    analytics.logFile = (std::filesystem::path(dataDir) / "analytics.log").string();
  const auto status = DependencyStatuses().find(o.analyticsStatus);
  analytics.status = status != DependencyStatuses().end() ? status->second : Status::Available;
  analytics.checkDelaySeconds = o.analyticsDelay;
  AnalyticsSdk::Install(std::make_shared<AnalyticsStandIn>(std::move(analytics)));
}

void ShutdownServicesStandIns() {
  std::shared_ptr<AnalyticsSdk::ISdk> sdk = AnalyticsSdk::Get();
  AnalyticsSdk::Install(nullptr);  // no new calls from here on
  // Joined here, on this thread: were the last reference dropped on a worker (inside its
  // completion handler), that worker could not join itself and would outlive the process.
  if (auto* standIn = dynamic_cast<AnalyticsStandIn*>(sdk.get())) standIn->Stop();
}
