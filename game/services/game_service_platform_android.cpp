/*
 * Turns the game's sign-in, achievement, leaderboard and cloud save requests into GamesSdk calls.
 * Each request asks the SDK for its client or social interface anew and ends early when there is
 * none, telling the caller false if it gave a callback. Cloud saves and loads also need a
 * signed-in user and run in two steps: the save slot is opened, and the open's answer then commits
 * or reads. A save's text, callback and SDK reference wait between those steps in a scratch object
 * kept per world.
 */
#include "game/services/game_service_platform_android.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/kept_slots.h"
#include "engine/log.h"
#include "engine/wall_clock.h"
#include "engine/world.h"
#include "game/services/interned_ids.h"

namespace GameServices {

namespace {

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// Null for a missing SDK as well as for an SDK without a client, so one check by the caller covers
// both. The pointer is borrowed from the SDK, so the caller must hold `sdk` while using it.
GamesSdk::ISavedGameClient* SavedGames(const std::shared_ptr<GamesSdk::ISdk>& sdk) {
  GamesSdk::IGamesClient* client = sdk ? sdk->Instance() : nullptr;
  return client ? &client->SavedGame() : nullptr;
}

// A save waiting for its open's answer.
struct PendingSave {
  std::shared_ptr<GamesSdk::ISdk> sdk;  // kept alive until the answer
  std::string data;
  std::function<void(bool)> callback;
};

// What a save hands the SDK, kept per world so that a save in play allocates nothing for it:
// the SDK reads the bytes and the update before CommitUpdate returns, and the open's answer
// carries only the number of its pending save. An engine reset (tests) drops the saves whose
// answers it drops.
struct CommitScratch : EngineSystem {
  // Shared by all saves of the world: an open's answer fills it and hands it to CommitUpdate in
  // the same run, so no save may count on its contents later.
  std::vector<uint8_t> bytes;
  GamesSdk::SavedGameMetadataUpdate update;
  KeptSlots<PendingSave> pending;  // stable while an answer starts another save
  static constexpr size_t kRoom = 4;
  CommitScratch() {
    bytes.reserve(4096);
    update.description.emplace().reserve(64);
    pending.Make(kRoom, [](PendingSave& p) { p.data.reserve(4096); });
  }
  // Letting go of the SDK and the callback also releases whatever the callback captured. The text
  // is left alone, as it holds no outside reference and its storage can serve again.
  void Reset() override {
    pending.FreeAll([](PendingSave& p) {
      p.sdk = nullptr;
      p.callback = nullptr;
    });
  }
};
struct InstalledScratch {
  std::unique_ptr<CommitScratch> scratch;
};
// Built on first use in each world. The engine is given a raw pointer, so the object sits behind a
// unique_ptr and is never replaced once made; the null check also keeps it from being registered
// twice.
CommitScratch& Scratch() {
  InstalledScratch& installed = World::Current().Get<InstalledScratch>();
  if (!installed.scratch) {
    installed.scratch = std::make_unique<CommitScratch>();
    Engine::AddSystem(installed.scratch.get());  // the world's own engine
  }
  return *installed.scratch;
}

bool CommitSucceeded(GamesSdk::SavedGameRequestStatus status) {
  const bool ok = status == GamesSdk::SavedGameRequestStatus::Success;
  if (!ok)
    Log::Warning("GameServicePlatformAndroid: Commit save failed: " +
                 std::string(GamesSdk::ToString(status)));
  return ok;
}

}  // namespace

GameServicePlatformAndroid::GameServicePlatformAndroid() : sdk_(GamesSdk::Get()) {
  Scratch();  // its room is made now, not at the first commit
  Activate();
}

// `initialized` turns true only past the null check, and Authenticate refuses to sign in until it
// has.
void GameServicePlatformAndroid::Activate() {
  if (!sdk_) return;  // a build without the SDK: nothing to activate, every request fails
  sdk_->SetDebugLogEnabled(false);
  sdk_->Activate();
  initialized = true;
}

// Asks the SDK each time instead of remembering an answer, so a sign-in or sign-out shows at once.
// SaveCloud and LoadCloud both depend on it.
bool GameServicePlatformAndroid::IsAuthenticated() const {
  GamesSdk::ISocialPlatform* social = sdk_ ? sdk_->Social() : nullptr;
  return social && social->LocalUserAuthenticated();
}

// Without an activated SDK or a client the callback gets false before this method returns;
// otherwise it runs when the SDK answers. Every status but Success counts as false.
void GameServicePlatformAndroid::Authenticate(std::function<void(bool)> callback) {
  GamesSdk::IGamesClient* client = sdk_ ? sdk_->Instance() : nullptr;
  if (!initialized || !client) {
    if (callback) callback(false);
    return;
  }
  client->ManuallyAuthenticate([callback = std::move(callback)](GamesSdk::SignInStatus status) {
    if (status == GamesSdk::SignInStatus::Success) {
      if (callback) callback(true);
      return;
    }
    Log::Error("GameServicePlatformAndroid: Authentication failed with status " +
               std::string(GamesSdk::ToString(status)));
    if (callback) callback(false);
  });
}

// An unlock is a progress report of 100 percent. The answer may come after the caller's string is
// gone, so the closure points at the interned copy, not at the parameter.
void GameServicePlatformAndroid::UnlockAchievement(const std::string& platformAchievementId) {
  GamesSdk::ISocialPlatform* social = sdk_ ? sdk_->Social() : nullptr;
  if (!social) {
    Log::Debug("GameServicePlatformAndroid: UnlockAchievement('{}') result = False",
               platformAchievementId);
    return;
  }
  social->ReportProgress(
      platformAchievementId, 100.0, [id = &InternedId(platformAchievementId)](bool ok) {
        Log::Debug("GameServicePlatformAndroid: UnlockAchievement('{}') result = {}", *id,
                   TrueFalse(ok));
      });
}

void GameServicePlatformAndroid::RevealAchievement(const std::string& platformAchievementId) {
  GamesSdk::ISocialPlatform* social = sdk_ ? sdk_->Social() : nullptr;
  if (!social) {
    Log::Debug("GameServicePlatformAndroid: RevealAchievement('{}') result = False",
               platformAchievementId);
    return;
  }
  // Reporting 0 percent reveals the achievement without advancing it. This closure carries its own
  // copy of the id.
  social->ReportProgress(platformAchievementId, 0.0, [platformAchievementId](bool ok) {
    Log::Debug("GameServicePlatformAndroid: RevealAchievement('{}') result = {}",
               platformAchievementId, TrueFalse(ok));
  });
}

void GameServicePlatformAndroid::IncrementAchievement(const std::string& platformAchievementId,
                                                      int32_t steps) {
  GamesSdk::IGamesClient* client = sdk_ ? sdk_->Instance() : nullptr;
  if (!client) {
    Log::Debug("GameServicePlatformAndroid: IncrementAchievement('{}', +{}) result = False",
               platformAchievementId, steps);
    return;
  }
  // The answer names the achievement by its interned id: a closure of a pointer and a count
  // is kept in place, so a step for each banked gem allocates nothing.
  client->IncrementAchievement(platformAchievementId, steps,
                               [id = &InternedId(platformAchievementId), steps](bool ok) {
                                 Log::Debug(
                                     "GameServicePlatformAndroid: IncrementAchievement('{}', "
                                     "+{}) result = {}",
                                     *id, steps, TrueFalse(ok));
                               });
}

void GameServicePlatformAndroid::ShowAchievementsUI() {
  if (GamesSdk::ISocialPlatform* social = sdk_ ? sdk_->Social() : nullptr)
    social->ShowAchievementsUI();
}

void GameServicePlatformAndroid::ReportScore(const std::string& platformLeaderboardId,
                                             int64_t score, std::function<void(bool)> callback) {
  // Built before the client is looked up so that a missing client and a real SDK answer go through
  // the same logging and callback. `callback` has been moved into it and must not be used below.
  auto answer = [platformLeaderboardId, score, callback = std::move(callback)](bool ok) {
    Log::Debug("GameServicePlatformAndroid: ReportScore({} to '{}') result = {}", score,
               platformLeaderboardId, TrueFalse(ok));
    if (callback) callback(ok);
  };
  GamesSdk::IGamesClient* client = sdk_ ? sdk_->Instance() : nullptr;
  if (!client) {
    answer(false);
    return;
  }
  client->ReportScore(score, platformLeaderboardId, std::move(answer));
}

void GameServicePlatformAndroid::ShowLeaderboardUI(const std::string& platformLeaderboardId) {
  // A backend constructed while no SDK was installed holds null here, so the SDK is looked up once
  // more before giving up.
  if (!sdk_) sdk_ = GamesSdk::Get();
  if (!sdk_) return;
  if (!sdk_->Instance() || !initialized) {
    sdk_->Activate();
    initialized = true;
  }
  // Fetched again because the activation above may have made a client available that was missing
  // before.
  GamesSdk::IGamesClient* client = sdk_->Instance();
  if (!client) return;
  // The screen is asked for at once; the sign-in answers on its own.
  if (!client->IsAuthenticated()) Authenticate([](bool) {});
  if (platformLeaderboardId.empty())
    client->ShowLeaderboardUI();
  else
    client->ShowLeaderboardUI(platformLeaderboardId);
}

// The callback gets true only once the commit has succeeded, not when the open has. When not
// signed in it gets false before this method returns.
void GameServicePlatformAndroid::SaveCloud(const std::string& saveName, const std::string& data,
                                           std::function<void(bool)> callback) {
  GamesSdk::ISavedGameClient* saved = SavedGames(sdk_);
  if (!IsAuthenticated() || !saved) {
    Log::Debug("GameServicePlatformAndroid: Not authenticated, skipping cloud save.");
    if (callback) callback(false);
    return;
  }
  CommitScratch& scratch = Scratch();
  const size_t slot = scratch.pending.Take();
  PendingSave& save = scratch.pending[slot];
  // The slot is filled completely before the open is requested, so that an answer arriving inside
  // that call already finds everything it needs.
  save.sdk = sdk_;
  save.data = data;
  save.callback = std::move(callback);
  saved->OpenWithAutomaticConflictResolution(
      saveName, CloudDataSource, ConflictStrategy,
      [slot](GamesSdk::SavedGameRequestStatus status, const GamesSdk::SavedGameMetadata& metadata) {
        CommitScratch& scratch = Scratch();
        PendingSave& save = scratch.pending[slot];
        // Everything is taken out of the slot and the slot is freed before any callback or SDK
        // call, since those may start another save that takes the same slot. The local `sdk` keeps
        // the SDK alive for the rest of this answer.
        const std::shared_ptr<GamesSdk::ISdk> sdk = std::move(save.sdk);
        std::function<void(bool)> callback = std::move(save.callback);
        save.sdk = nullptr;
        // A moved-from std::function has an unspecified value, so it is emptied explicitly;
        // otherwise the free slot could still hold on to the caller's captures.
        save.callback = nullptr;
        // Must come before Free, after which the slot's text may belong to another save. `assign`
        // reuses the buffer's storage when it is large enough.
        scratch.bytes.assign(save.data.begin(), save.data.end());  // already UTF-8
        scratch.pending.Free(slot);
        GamesSdk::ISavedGameClient* client = SavedGames(sdk);
        if (status != GamesSdk::SavedGameRequestStatus::Success || !client) {
          Log::Warning("GameServicePlatformAndroid: Open save failed: " +
                       std::string(GamesSdk::ToString(status)));
          if (callback) callback(false);
          return;
        }
        if (!scratch.update.description) scratch.update.description.emplace();
        // The time is taken when the open answers, not when SaveCloud was called, so the
        // description shows when the commit was made.
        SaveDescriptionInto(WallClock::LocalTime(), *scratch.update.description);
        if (!callback) {
          // Nothing to tell: an answer without a closure to carry.
          client->CommitUpdate(
              metadata, scratch.update, scratch.bytes,
              [](GamesSdk::SavedGameRequestStatus commitStatus,
                 const GamesSdk::SavedGameMetadata&) { CommitSucceeded(commitStatus); });
          return;
        }
        client->CommitUpdate(metadata, scratch.update, scratch.bytes,
                             [callback](GamesSdk::SavedGameRequestStatus commitStatus,
                                        const GamesSdk::SavedGameMetadata&) {
                               callback(CommitSucceeded(commitStatus));
                             });
      });
}

// The callback can get three kinds of answer: (false, none) when not signed in or when the open or
// read fails, (true, none) when the read succeeds without bytes, and (true, text) otherwise.
void GameServicePlatformAndroid::LoadCloud(const std::string& saveName,
                                           LoadCloudCallback callback) {
  GamesSdk::ISavedGameClient* saved = SavedGames(sdk_);
  if (!IsAuthenticated() || !saved) {
    Log::Debug("GameServicePlatformAndroid: Not authenticated, cannot load from cloud.");
    if (callback) callback(false, std::nullopt);
    return;
  }
  saved->OpenWithAutomaticConflictResolution(
      saveName, CloudDataSource, ConflictStrategy,
      [sdk = sdk_, callback = std::move(callback)](GamesSdk::SavedGameRequestStatus status,
                                                   const GamesSdk::SavedGameMetadata& metadata) {
        GamesSdk::ISavedGameClient* client = SavedGames(sdk);
        if (status != GamesSdk::SavedGameRequestStatus::Success || !client) {
          Log::Debug("GameServicePlatformAndroid: No cloud save found (status " +
                     std::string(GamesSdk::ToString(status)) + ").");
          if (callback) callback(false, std::nullopt);
          return;
        }
        client->ReadBinaryData(
            metadata, [callback](GamesSdk::SavedGameRequestStatus readStatus,
                                 const std::optional<std::vector<uint8_t>>& bytes) {
              if (readStatus != GamesSdk::SavedGameRequestStatus::Success) {
                Log::Warning("GameServicePlatformAndroid: Read save data failed: " +
                             std::string(GamesSdk::ToString(readStatus)));
                if (callback) callback(false, std::nullopt);
                return;
              }
              std::optional<std::string> text;
              // The bytes are copied unchanged, with no check of their encoding. An empty byte
              // vector gives an empty string, which differs from no value: bytes 0x7B 0x7D become
              // "{}", zero bytes become "".
              if (bytes) text.emplace(bytes->begin(), bytes->end());
              if (callback) callback(true, text);
            });
      });
}

std::string GameServicePlatformAndroid::SaveDescription(const std::tm& localTime) {
  // The current locale's short date, then hours and minutes.
  std::ostringstream out;
  out.imbue(std::locale());
  out << "Saved at " << std::put_time(&localTime, "%x %H:%M");
  return out.str();
}

// Both locales are checked because strftime follows the C locale while the stream follows the C++
// one; the shortcut is right only when both are classic. Passing null to setlocale only queries
// it.
void GameServicePlatformAndroid::SaveDescriptionInto(const std::tm& localTime, std::string& out) {
  // In the classic locale the stream's short date is strftime's in the "C" one.
  const char* cTime = std::setlocale(LC_TIME, nullptr);
  if (std::locale() == std::locale::classic() && cTime &&
      (std::strcmp(cTime, "C") == 0 || std::strcmp(cTime, "POSIX") == 0)) {
    // In the classic locale 5 March 2024, 14:07 gives "Saved at 03/05/24 14:07", 23 characters,
    // well within the buffer. strftime returns 0 when the text does not fit, and the stream
    // version below then takes over.
    char text[96];
    if (const size_t n = std::strftime(text, sizeof text, "Saved at %x %H:%M", &localTime)) {
      out.assign(text, n);
      return;
    }
  }
  out = SaveDescription(localTime);
}

std::string GameServicePlatformAndroid::SaveDescriptionNow() {
  // Through the replayable calendar: a replay writes the description the recorded run wrote.
  return SaveDescription(WallClock::LocalTime());
}

}  // namespace GameServices
