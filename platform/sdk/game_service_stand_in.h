// GameServiceStandIn: a local game service behind the game-services SDK interface. It keeps
// the player, achievements, leaderboards and saved games in JSON files under
// <dataDir>/game_service/, read and written through DataFile (atomic, capped; a damaged file is
// repaired field by field and its original kept aside; one that cannot be read is left as it
// is and that part of the service plays in memory). A change is written on the writer thread
// (engine/queued_file.h) once it is a second old in unscaled time, by the end of a frame, and
// is on disk by the next frame: an achievement step per banked gem neither allocates nor waits
// for the disk in the frame, and a kill loses at most that second. It signs
// in as a local player, and answers every request later, through MainThread::Post, after a
// delay counted in unscaled game time (so runs with fixed frame times are deterministic). Its
// screens are real panels of the engine UI (see GameServiceScreens).
//
// It knows the achievements and leaderboards of its catalogue only, like a service configured
// in its console; requests for other IDs fail. Answers wait in StandInScheduler. Tests and the
// command line tell it to fail through `failures`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/data_file.h"
#include "game/services/game_services_sdk.h"

class GameServiceScreens;

class GameServiceStandIn : public GamesSdk::ISdk,
                           public GamesSdk::IGamesClient,
                           public GamesSdk::ISocialPlatform,
                           public GamesSdk::ISavedGameClient,
                           public std::enable_shared_from_this<GameServiceStandIn> {
 public:
  struct AchievementInfo {
    std::string id;
    std::string title;
    std::string description;
    bool incremental = false;
    int32_t totalSteps = 1;
  };
  struct LeaderboardInfo {
    std::string id;
    std::string title;
  };
  struct Catalogue {
    std::vector<AchievementInfo> achievements;
    std::vector<LeaderboardInfo> leaderboards;
  };

  // What the service answers instead of succeeding. Any field may change at any time.
  struct Failures {
    std::optional<GamesSdk::SignInStatus> signIn;  // a status other than Success
    std::optional<GamesSdk::SavedGameRequestStatus> open, commit, read;
    enum class ReadData { Stored, NoBytes, EmptyBytes };
    ReadData readData = ReadData::Stored;  // what a successful read brings
    bool achievementList = false;          // the achievement list answers none
    bool reports = false;                  // scores and achievement progress answer false
  };

  struct Options {
    std::string dataDir;  // "" keeps everything in memory
    Catalogue catalogue;
    std::string playerName = "Player";
    float answerDelaySeconds = 0.3f;  // unscaled; 0 answers at the start of the next frame
  };

  // Always held by a shared_ptr: answers and screen buttons hold weak references to it.
  static std::shared_ptr<GameServiceStandIn> Create(Options options);
  ~GameServiceStandIn() override;
  GameServiceStandIn(const GameServiceStandIn&) = delete;
  GameServiceStandIn& operator=(const GameServiceStandIn&) = delete;

  // The catalogue written in the game's resources GameServicesAchievements and
  // GameServicesLeaderboards (their optional "title" and "description" members name the
  // entries); empty when they cannot be read.
  static Catalogue CatalogueFromResources();

  Failures failures;

  // Told of every write the service took, on the game loop (the online service sends them on
  // to the server). Null for none.
  class Mirror {
   public:
    virtual ~Mirror() = default;
    virtual void ScoreStored(const std::string& leaderboardId, int64_t score) = 0;
    virtual void Incremented(const std::string& achievementId, int32_t steps) = 0;
    virtual void ProgressReported(const std::string& achievementId, double percent) = 0;
    virtual void SaveCommitted(const std::string& filename, const std::string& data,
                               const std::string& description, double playedSeconds) = 0;
  };
  std::shared_ptr<Mirror> mirror;

  // --- GamesSdk::ISdk
  void SetDebugLogEnabled(bool enabled) override { debugLogEnabled_ = enabled; }
  void Activate() override;
  GamesSdk::IGamesClient* Instance() override { return activated_ ? this : nullptr; }
  GamesSdk::ISocialPlatform* Social() override { return activated_ ? this : nullptr; }

  // --- GamesSdk::IGamesClient
  bool IsAuthenticated() const override { return signedIn_; }
  void ManuallyAuthenticate(std::function<void(GamesSdk::SignInStatus)> onDone) override;
  void IncrementAchievement(const std::string& achievementId, int32_t steps,
                            std::function<void(bool)> onDone) override;
  void ReportScore(int64_t score, const std::string& leaderboardId,
                   std::function<void(bool)> onDone) override;
  void ShowLeaderboardUI() override;
  void ShowLeaderboardUI(const std::string& leaderboardId) override;
  GamesSdk::ISavedGameClient& SavedGame() override { return *this; }

  // --- GamesSdk::ISocialPlatform
  bool LocalUserAuthenticated() const override { return signedIn_; }
  void ReportProgress(const std::string& achievementId, double percent,
                      std::function<void(bool)> onDone) override;
  void ShowAchievementsUI() override;
  void LoadAchievements(
      std::function<void(const std::optional<std::vector<GamesSdk::AchievementEntry>>&)> onDone)
      override;

  // --- GamesSdk::ISavedGameClient
  void OpenWithAutomaticConflictResolution(const std::string& filename, GamesSdk::DataSource source,
                                           GamesSdk::ConflictResolutionStrategy strategy,
                                           GamesSdk::SavedGameCallback onOpened) override;
  void CommitUpdate(const GamesSdk::SavedGameMetadata& metadata,
                    const GamesSdk::SavedGameMetadataUpdate& update,
                    const std::vector<uint8_t>& data,
                    GamesSdk::SavedGameCallback onCommitted) override;
  void ReadBinaryData(const GamesSdk::SavedGameMetadata& metadata,
                      GamesSdk::SavedGameReadCallback onRead) override;

  // --- what the service holds (read-outs for its screens and for tests)
  struct ScoreEntry {
    std::string playerId;
    std::string displayName;
    int64_t score = 0;
  };
  struct Progress {
    int32_t currentSteps = 0;
    double percent = 0;
    bool unlocked = false;
    bool revealed = false;
  };
  const Catalogue& GetCatalogue() const { return options_.catalogue; }
  const std::string& PlayerId() const { return playerId_; }
  const std::string& PlayerName() const { return options_.playerName; }
  bool IsActivated() const { return activated_; }
  bool DebugLogEnabled() const { return debugLogEnabled_; }
  // Best score of each player, best first.
  std::vector<ScoreEntry> Scores(const std::string& leaderboardId) const;
  Progress AchievementProgress(const std::string& achievementId) const;
  // The stored save of the signed-in player (or of the local player before sign-in).
  std::optional<std::string> SavedData(const std::string& filename) const;
  std::optional<std::string> SavedDescription(const std::string& filename) const;
  // Drops the saved games from memory and disk.
  void DeleteSavedGames();
  // Requests made so far.
  struct Counts {
    int activations = 0, signIns = 0, opens = 0, commits = 0, reads = 0, scores = 0, progress = 0,
        increments = 0, lists = 0;
  };
  const Counts& RequestCounts() const { return counts_; }
  GameServiceScreens& Screens() { return *screens_; }
  // Writes every change now and waits for the disk (the destructor does too).
  void FlushFiles();

 private:
  explicit GameServiceStandIn(Options options);

  // Delivers `fn` on the main thread after the answer delay.
  void Answer(std::function<void()> fn);
  const AchievementInfo* FindAchievement(const std::string& id) const;
  const LeaderboardInfo* FindLeaderboard(const std::string& id) const;
  nlohmann::json& PlayerAchievements();
  // Writes one achievement's progress for the player and saves the file.
  void StoreProgress(const std::string& achievementId, const Progress& p);
  nlohmann::json& PlayerSaves();
  // The player's save called `filename`, made if missing; `made` says whether it was. Made from
  // the spare nodes (MakeSpareSave), so that a first commit allocates nothing.
  nlohmann::json& SaveEntry(const std::string& filename, bool& made);
  void MakeSpareSave();
  const nlohmann::json* PlayerSavesOrNull() const;
  void Load();
  enum class File { Player, Achievements, Leaderboards, SavedGames, Count };
  struct KeptFile;
  class Saver;
  // The file holding `file`'s data has a change to write.
  void Changed(File file);
  // Hands the changes that are due (all with `now`) to the writer.
  void SaveDue(bool now);
  std::string FilePath(const std::string& name) const;

  Options options_;
  std::string playerId_;
  bool activated_ = false;
  bool debugLogEnabled_ = true;
  bool signedIn_ = false;
  Counts counts_;
  // File contents, keyed as on disk.
  nlohmann::json achievements_ = nlohmann::json::object();  // player -> id -> progress
  nlohmann::json leaderboards_ = nlohmann::json::object();  // id -> [score entries]
  nlohmann::json savedGames_ = nlohmann::json::object();    // player -> name -> save
  nlohmann::json player_ = nlohmann::json::object();
  // Entries made ahead for the achievements the player has no progress of: the first step
  // moves one into achievements_ (the node itself), so it allocates nothing.
  nlohmann::json spareEntries_ = nlohmann::json::object();
  // Ahead of the first commit: the player's list of saves when it has none, and one save.
  nlohmann::json sparePlayer_ = nlohmann::json::object();
  nlohmann::json spareSave_ = nlohmann::json::object();
  std::vector<std::unique_ptr<KeptFile>> files_;  // by File
  std::unique_ptr<Saver> saver_;                  // saves at the end of each frame
  DataFile::JsonWriter writer_;
  std::unique_ptr<GameServiceScreens> screens_;
  // Where an open or a commit puts together its answer's metadata (the scheduler copies it).
  GamesSdk::SavedGameMetadata answerMetadata_;
};
