// The platform's game-services SDK as the game sees it: sign-in, achievements, leaderboards and
// saved games, plus the generic social-platform interface that the SDK serves once activated
// (achievement progress, the achievements screen, the player's achievement list). The
// platform (platform/sdk) provides the implementation and installs it at start; game code
// reaches it only through GamesSdk::Get() and never includes a platform header.
//
// Threading contract: every callback runs on the game-loop thread, later than the call that
// asked for it (a binding to a native SDK passes its answers over with MainThread::Post).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GamesSdk {

enum class SignInStatus { Success, InternalError, Canceled };

enum class SavedGameRequestStatus {
  Success,
  TimeoutError,
  InternalError,
  AuthenticationError,
  BadInputError,
};

// Where an open reads the save from.
enum class DataSource { ReadCacheOrNetwork, ReadNetworkOnly };

// Which version wins when the device and the service disagree.
enum class ConflictResolutionStrategy {
  UseLongestPlaytime,
  UseMostRecentlySaved,
  UseOriginal,
  UseUnmerged,
};

// Names as they appear in log lines ("Canceled", "TimeoutError", ...).
std::string_view ToString(SignInStatus status);
std::string_view ToString(SavedGameRequestStatus status);

// What the service knows of one saved game. `isOpen` is true for metadata handed out by a
// successful open or commit; only such metadata may be committed to or read.
struct SavedGameMetadata {
  std::string filename;
  std::string description;
  double totalTimePlayedSeconds = 0;
  int64_t lastModifiedUnixMs = 0;
  bool isOpen = false;
};

// The fields a commit changes; an empty optional keeps the stored value.
struct SavedGameMetadataUpdate {
  std::optional<std::string> description;
  std::optional<double> totalTimePlayedSeconds;
};

using SavedGameCallback =
    std::function<void(SavedGameRequestStatus status, const SavedGameMetadata& metadata)>;
// `data` is empty (no value) when the service returned no byte array at all.
using SavedGameReadCallback = std::function<void(SavedGameRequestStatus status,
                                                 const std::optional<std::vector<uint8_t>>& data)>;

class ISavedGameClient {
 public:
  virtual ~ISavedGameClient() = default;
  // Opens (creating when missing) the save called `filename`, resolving conflicts itself.
  virtual void OpenWithAutomaticConflictResolution(const std::string& filename, DataSource source,
                                                   ConflictResolutionStrategy strategy,
                                                   SavedGameCallback onOpened) = 0;
  // Reads `update` and `data` before it returns (the caller reuses them).
  virtual void CommitUpdate(const SavedGameMetadata& metadata,
                            const SavedGameMetadataUpdate& update, const std::vector<uint8_t>& data,
                            SavedGameCallback onCommitted) = 0;
  virtual void ReadBinaryData(const SavedGameMetadata& metadata, SavedGameReadCallback onRead) = 0;
};

// The SDK's instance, present once the SDK is activated.
class IGamesClient {
 public:
  virtual ~IGamesClient() = default;
  virtual bool IsAuthenticated() const = 0;
  // Shows the sign-in flow.
  virtual void ManuallyAuthenticate(std::function<void(SignInStatus)> onDone) = 0;
  virtual void IncrementAchievement(const std::string& achievementId, int32_t steps,
                                    std::function<void(bool)> onDone) = 0;
  virtual void ReportScore(int64_t score, const std::string& leaderboardId,
                           std::function<void(bool)> onDone) = 0;
  // The screen of every leaderboard.
  virtual void ShowLeaderboardUI() = 0;
  // The screen of one leaderboard.
  virtual void ShowLeaderboardUI(const std::string& leaderboardId) = 0;
  virtual ISavedGameClient& SavedGame() = 0;
};

// One achievement of the signed-in player.
struct AchievementEntry {
  std::string id;
  double percentCompleted = 0;  // 0 to 100
  bool completed = false;
};

// The generic social-platform interface the activated SDK serves.
class ISocialPlatform {
 public:
  virtual ~ISocialPlatform() = default;
  // The local user's authenticated flag.
  virtual bool LocalUserAuthenticated() const = 0;
  // 100 unlocks, 0 reveals.
  virtual void ReportProgress(const std::string& achievementId, double percent,
                              std::function<void(bool)> onDone) = 0;
  virtual void ShowAchievementsUI() = 0;
  // No value on failure.
  virtual void LoadAchievements(
      std::function<void(const std::optional<std::vector<AchievementEntry>>&)> onDone) = 0;
};

class ISdk {
 public:
  virtual ~ISdk() = default;
  virtual void SetDebugLogEnabled(bool enabled) = 0;
  virtual void Activate() = 0;
  // Null until activated.
  virtual IGamesClient* Instance() = 0;
  virtual ISocialPlatform* Social() = 0;
};

// --- service locator (game-loop thread)

// Installs it in the current world (a world where none was installed has none). Replaces any
// earlier SDK; null leaves the game without a game service. Requests made to an earlier one may
// still answer.
void Install(std::shared_ptr<ISdk> sdk);
std::shared_ptr<ISdk> Get();

}  // namespace GamesSdk
