#include "game/services/game_service_manager.h"

#include <cmath>
#include <unordered_map>
#include <utility>

#include "engine/assets.h"
#include "engine/data_file.h"
#include "engine/kept_strings.h"
#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/throwaway_session.h"
#include "engine/world.h"
#include "game/services/game_service_platform_android.h"
#include "game/services/interned_ids.h"

namespace GameServices {

namespace {

// A set that remembers the order in which keys entered it (the payload lists them so). A few
// dozen keys at most: looked up in order, and kept with room so that a grant in play allocates
// nothing.
class OrderedKeySet {
 public:
  OrderedKeySet() : keys_(kRoom, kKeyRoom) {}
  bool Contains(const std::string& key) const { return keys_.Contains(key); }
  void Add(const std::string& key) {
    if (!keys_.Contains(key)) keys_.Add(key);
  }
  void Clear() { keys_.Clear(); }
  const std::vector<std::string>& Keys() const { return keys_.Items(); }

 private:
  static constexpr size_t kRoom = 64;
  static constexpr size_t kKeyRoom = 64;
  KeptStrings keys_;
};

struct State {
  std::shared_ptr<IGameServicePlatform> platform;
  GameServiceManager::BackendFactory factory;
  OrderedKeySet claimedRewardKeys;
  std::unordered_map<std::string, double> achievementProgressCache;
  // Cloud restores asked for and not answered yet. While any is out, grants wait in
  // `heldGrants`: granting earlier could repeat a reward claimed on an earlier launch, and its
  // cloud save would overwrite the stored claims with a partial set.
  int pendingCloudRestores = 0;
  std::vector<AchievementDefinition> heldGrants;
  // Bumped by ResetForTests so that answers to older requests are dropped.
  int generation = 0;
  // A grant's cloud save and what its subscribers hear, built in kept storage.
  std::unique_ptr<DataFile::JsonWriter> saveWriter = std::make_unique<DataFile::JsonWriter>();
  std::string saveText;
  AchievementRewardInfo grant;
  State() {
    saveText.reserve(4096);
    grant.achievementKey.reserve(64);
    grant.rewardId.reserve(64);
  }
};

State& S() { return World::Current().Get<State>(); }

// The demo's play is no one's: nothing of it reaches the player's records on the service.
bool KeepsNothing(const char* what) {
  if (!ThrowawaySession::Active()) return false;
  Log::Debug("GameServiceManager: {} left out: this session keeps nothing", what);
  return true;
}

std::shared_ptr<IGameServicePlatform> MakeDefaultBackend() {
  return std::make_shared<GameServicePlatformAndroid>();
}

}  // namespace

// --- backend

void GameServiceManager::SetBackendFactory(BackendFactory factory) {
  S().factory = std::move(factory);
}

IGameServicePlatform* GameServiceManager::Platform() { return S().platform.get(); }

std::shared_ptr<IGameServicePlatform> GameServiceManager::InstallBackend() {
  State& s = S();
  std::shared_ptr<IGameServicePlatform> backend = s.factory ? s.factory() : nullptr;
  if (!backend) backend = MakeDefaultBackend();
  // Requests in flight from the replaced backend hold no reference to it, so it may go.
  s.platform = backend;
  return backend;
}

std::shared_ptr<IGameServicePlatform> GameServiceManager::InstalledOrNewBackend() {
  // These operations expect a backend from an earlier call; install one rather than fail.
  return S().platform ? S().platform : InstallBackend();
}

// --- sign-in and the start-up checks

bool GameServiceManager::IsAuthenticated() { return InstallBackend()->IsAuthenticated(); }

void GameServiceManager::Initialize(std::function<void(bool)> onComplete, bool useSavedGame,
                                    bool useAchievements) {
  std::shared_ptr<IGameServicePlatform> backend = InstallBackend();
  if (!AchievementsConfigAsset.Get()) {
    AchievementsConfig config;
    if (Assets::Load(AchievementsConfig::kResourceName, config))
      AchievementsConfigAsset.Get() = std::move(config);
  }
  // Now, not at an achievement's first step in play.
  if (const auto& config = AchievementsConfigAsset.Get())
    for (const AchievementDefinition& d : config->achievements) InternedId(d.androidId);
  if (!LeaderboardsConfigAsset.Get()) {
    LeaderboardsConfig config;
    if (Assets::Load(LeaderboardsConfig::kResourceName, config))
      LeaderboardsConfigAsset.Get() = std::move(config);
  }

  const int generation = S().generation;
  backend->Authenticate([backend, generation, onComplete = std::move(onComplete), useSavedGame,
                         useAchievements](bool success) {
    if (generation != S().generation) return;
    if (success) {
      if (useSavedGame) {
        ++S().pendingCloudRestores;
        backend->LoadCloud(kCloudSaveName,
                           [generation](bool ok, const std::optional<std::string>& json) {
                             if (generation != S().generation) return;
                             OnCloudLoaded(ok, json);
                           });
      }
      if (useAchievements) {
        // Does not wait for the cloud answer; grants do (see State::heldGrants).
        auto onList =
            [generation](const std::optional<std::vector<GamesSdk::AchievementEntry>>& list) {
              if (generation != S().generation) return;
              OnAchievementsLoaded(list);
            };
        std::shared_ptr<GamesSdk::ISdk> sdk = GamesSdk::Get();
        if (GamesSdk::ISocialPlatform* social = sdk ? sdk->Social() : nullptr)
          social->LoadAchievements(std::move(onList));
        else
          onList(std::nullopt);
      }
    } else {
      Log::Debug("GameServiceManager: Authentication failed or canceled.");
    }
    if (onComplete) onComplete(success);
  });
}

void GameServiceManager::OnCloudLoaded(bool loadSuccess,
                                       const std::optional<std::string>& savedJson) {
  State& s = S();
  if (!loadSuccess || !savedJson || savedJson->empty()) {
    Log::Debug("GameServiceManager: No cloud save data found, starting fresh.");
    s.claimedRewardKeys.Clear();
  } else if (std::optional<CloudSaveData> data = CloudSaveData::FromJson(*savedJson)) {
    // The stored set replaces the one in memory; the two are not merged.
    s.claimedRewardKeys.Clear();
    for (const std::string& key : data->claimedRewardKeys) s.claimedRewardKeys.Add(key);
  } else {
    Log::Warning(
        "GameServiceManager: Cloud save data is not valid, keeping the claimed rewards as they "
        "were.");
  }

  if (s.pendingCloudRestores > 0) --s.pendingCloudRestores;
  if (s.pendingCloudRestores > 0) return;
  std::vector<AchievementDefinition> held = std::move(s.heldGrants);
  s.heldGrants.clear();
  for (const AchievementDefinition& ach : held) TryGrantAchievementReward(&ach);
}

void GameServiceManager::OnAchievementsLoaded(
    const std::optional<std::vector<GamesSdk::AchievementEntry>>& achievements) {
  if (!achievements) {
    Log::Warning("GameServiceManager: Failed to load achievements list.");
    return;
  }
  // Copies: a grant's subscriber may replace the configuration.
  std::unordered_map<std::string, AchievementDefinition> byPlatformId;
  if (AchievementsConfigAsset.Get())
    for (const AchievementDefinition& d : AchievementsConfigAsset.Get()->achievements) {
      if (!d.androidId.empty()) byPlatformId[d.androidId] = d;
      if (!d.iosId.empty()) byPlatformId[d.iosId] = d;
    }
  for (const GamesSdk::AchievementEntry& entry : *achievements) {
    const auto it = byPlatformId.find(entry.id);
    if (it == byPlatformId.end()) continue;
    S().achievementProgressCache[it->second.key] = entry.percentCompleted;
    if (entry.completed || entry.percentCompleted >= 100) TryGrantAchievementReward(&it->second);
  }
}

// --- achievements

void GameServiceManager::UnlockAchievement(const std::string& achievementKey) {
  if (KeepsNothing("UnlockAchievement")) return;
  if (!AchievementsConfigAsset.Get()) return;
  const AchievementDefinition* found =
      AchievementsConfigAsset.Get()->GetAchievementByKey(achievementKey);
  if (!found) {
    Log::Error("UnlockAchievement: No achievement found with key '" + achievementKey + "'.");
    return;
  }
  // Loaded once and never replaced, so the definition outlives the backend's call.
  const AchievementDefinition& ach = *found;
  InstalledOrNewBackend()->UnlockAchievement(ach.androidId);
  // Not waiting for the platform: the reward stands even when the unlock fails.
  S().achievementProgressCache[achievementKey] = 100;
  TryGrantAchievementReward(&ach);
}

void GameServiceManager::RevealAchievement(const std::string& achievementKey) {
  if (KeepsNothing("RevealAchievement")) return;
  if (!AchievementsConfigAsset.Get()) return;
  if (const AchievementDefinition* ach =
          AchievementsConfigAsset.Get()->GetAchievementByKey(achievementKey))
    InstalledOrNewBackend()->RevealAchievement(ach->androidId);
}

void GameServiceManager::IncrementAchievement(const std::string& achievementKey, int32_t steps) {
  if (KeepsNothing("IncrementAchievement")) return;
  if (!AchievementsConfigAsset.Get()) return;
  const AchievementDefinition* found =
      AchievementsConfigAsset.Get()->GetAchievementByKey(achievementKey);
  if (!found) {
    Log::Error("IncrementAchievement: No achievement found with key '" + achievementKey + "'.");
    return;
  }
  if (!found->isIncremental) {
    Log::Warning("IncrementAchievement: Achievement '" + achievementKey +
                 "' is not marked incremental. Using Unlock instead.");
    UnlockAchievement(achievementKey);
    return;
  }
  // Loaded once and never replaced, so the definition outlives the backend's call.
  const AchievementDefinition& ach = *found;
  InstalledOrNewBackend()->IncrementAchievement(ach.androidId, steps);

  int32_t maxSteps = ach.maxSteps;
  if (maxSteps < 1) {
    // A step count below 1 would turn the progress into infinity or NaN for good.
    Log::Warning("IncrementAchievement: Achievement '" + achievementKey +
                 "' has maxSteps below 1; counting it as 1.");
    maxSteps = 1;
  }
  // Counted in whole steps: fractions of 100 summed in floating point fall a hair short of 100
  // for step counts that do not divide it (3, 6, 7, 12, ...) and never complete. The percent
  // the service last reported is taken back to the nearest whole step.
  double& progress = S().achievementProgressCache.try_emplace(achievementKey, 0.0).first->second;
  const int64_t done = static_cast<int64_t>(std::llround(progress / 100.0 * maxSteps)) + steps;
  if (done >= maxSteps) {
    progress = 100;
    TryGrantAchievementReward(&ach);
  } else {
    progress = static_cast<double>(done) * 100.0 / maxSteps;
  }
}

void GameServiceManager::ShowAchievementsUI() { InstalledOrNewBackend()->ShowAchievementsUI(); }

void GameServiceManager::TryGrantAchievementReward(const AchievementDefinition* ach) {
  if (!ach) return;
  // Granted at a later check, into the player's own wallet.
  if (KeepsNothing("a reward grant")) return;
  if (ach->rewardId.empty() || ach->rewardQuantity < 1) return;
  State& s = S();
  if (s.claimedRewardKeys.Contains(ach->key)) return;
  if (s.pendingCloudRestores > 0) {
    // Decided once the stored claims are back.
    s.heldGrants.push_back(*ach);
    return;
  }

  s.claimedRewardKeys.Add(ach->key);
  Log::Debug("GameServiceManager: Granting reward for achievement '{}' -> Reward: {} x{}", ach->key,
             ach->rewardId, ach->rewardQuantity);
  CloudSaveData::WriteJson(s.claimedRewardKeys.Keys(), *s.saveWriter, s.saveText);
  InstalledOrNewBackend()->SaveCloud(kCloudSaveName, s.saveText, nullptr);
  if (OnAchievementRewardGranted->HasSubscribers()) {
    // Subscribers pay the reward; none of them grants another while it runs.
    s.grant.achievementKey = ach->key;
    s.grant.rewardId = ach->rewardId;
    s.grant.quantity = ach->rewardQuantity;
    OnAchievementRewardGranted->Raise(s.grant);
  }
}

// --- leaderboards

void GameServiceManager::ReportScore(const std::string& leaderboardKey, int64_t score,
                                     std::function<void(bool)> callback) {
  if (KeepsNothing("ReportScore")) {
    if (callback) callback(false);
    return;
  }
  std::shared_ptr<IGameServicePlatform> backend = InstallBackend();
  if (!backend->IsAuthenticated()) {
    // Sign in first; report whatever the answer, so the callback gets the service's word.
    const int generation = S().generation;
    backend->Authenticate(
        [backend, generation, leaderboardKey, score, callback = std::move(callback)](bool) mutable {
          if (generation != S().generation) return;
          ReportLoadedScore(backend, leaderboardKey, score, std::move(callback));
        });
    return;
  }
  ReportLoadedScore(backend, leaderboardKey, score, std::move(callback));
}

void GameServiceManager::ReportLoadedScore(const std::shared_ptr<IGameServicePlatform>& backend,
                                           const std::string& leaderboardKey, int64_t score,
                                           std::function<void(bool)> callback) {
  LeaderboardsConfig config;
  if (Assets::Load(LeaderboardsConfig::kResourceName, config))
    LeaderboardsConfigAsset.Get() = std::move(config);
  else
    LeaderboardsConfigAsset.Get().reset();
  if (!LeaderboardsConfigAsset.Get()) {
    Log::Error("ReportScore: LeaderboardsConfig not set.");
    if (callback) callback(false);
    return;
  }
  const LeaderboardDefinition* def =
      LeaderboardsConfigAsset.Get()->GetLeaderboardByKey(leaderboardKey);
  if (!def) {
    Log::Error("ReportScore: No leaderboard found with key '" + leaderboardKey + "'.");
    if (callback) callback(false);
    return;
  }
  const std::string platformId = def->androidId;
  Log::Debug("GameServiceManager: Reporting score {} to leaderboard '{}' (platform ID: {})", score,
             leaderboardKey, platformId);
  backend->ReportScore(platformId, score, std::move(callback));
}

void GameServiceManager::ShowLeaderboardUI(const std::string& leaderboardKey) {
  std::shared_ptr<IGameServicePlatform> backend = InstallBackend();
  std::string platformId;
  if (!leaderboardKey.empty()) {
    if (!LeaderboardsConfigAsset.Get()) {
      Log::Debug("ShowLeaderboardUI: LeaderboardsConfig not set, showing default UI.");
    } else if (const LeaderboardDefinition* def =
                   LeaderboardsConfigAsset.Get()->GetLeaderboardByKey(leaderboardKey)) {
      platformId = def->androidId;
    } else {
      Log::Error("ShowLeaderboardUI: No leaderboard with key '" + leaderboardKey +
                 "', showing default UI.");
    }
  }
  backend->ShowLeaderboardUI(platformId);
}

// --- saves

void GameServiceManager::SaveGameData(const std::string& saveName, const std::string& jsonData) {
  if (KeepsNothing("SaveGameData")) return;
  LocalPrefs::SetString(saveName, jsonData);
  LocalPrefs::Flush();
  InstalledOrNewBackend()->SaveCloud(saveName, jsonData, [](bool ok) {
    Log::Debug(std::string("SaveGameData: Cloud save ") +
               (ok ? "succeeded." : "failed (will use local data if needed)."));
  });
}

void GameServiceManager::LoadGameData(const std::string& saveName,
                                      std::function<void(bool, const std::string*)> callback) {
  InstalledOrNewBackend()->LoadCloud(
      saveName, [saveName, callback = std::move(callback)](bool success,
                                                           const std::optional<std::string>& data) {
        if (!callback) return;
        if (success && data && !data->empty()) {
          callback(true, &*data);
        } else if (LocalPrefs::HasKey(saveName)) {
          const std::string text = LocalPrefs::GetString(saveName);
          Log::Debug("LoadGameData: Using local saved data as fallback.");
          callback(true, &text);
        } else {
          callback(false, nullptr);
        }
      });
}

// --- read-outs

std::vector<std::string> GameServiceManager::ClaimedRewardKeys() {
  return S().claimedRewardKeys.Keys();
}

std::optional<double> GameServiceManager::AchievementProgress(const std::string& achievementKey) {
  const auto& cache = S().achievementProgressCache;
  const auto it = cache.find(achievementKey);
  if (it == cache.end()) return std::nullopt;
  return it->second;
}

bool GameServiceManager::IsWaitingForCloudRestore() { return S().pendingCloudRestores > 0; }

void GameServiceManager::ResetForTests() {
  State& s = S();
  const int generation = s.generation + 1;
  s = State{};
  s.generation = generation;
  AchievementsConfigAsset.Get().reset();
  LeaderboardsConfigAsset.Get().reset();
  OnAchievementRewardGranted->Clear();
}

}  // namespace GameServices
