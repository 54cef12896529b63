// Storage: everything the server keeps, behind one interface with one implementation over SQL
// (SqlStorage) that runs on SQLite and on PostgreSQL. Every operation is one transaction, safe
// to call from many threads and from several servers sharing one PostgreSQL. Times are Unix
// milliseconds, given by the caller. A database failure throws SqlError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/sql.h"

namespace server {

struct Device {
  int64_t playerId = 0;
  std::string secretHash;
  std::string displayName;
};

// One row of a leaderboard. Better is a higher score; ties go to the one set first.
struct ScoreEntry {
  int64_t rank = 0;  // from 1
  int64_t playerId = 0;
  std::string displayName;
  int64_t score = 0;
  int64_t achievedAtMs = 0;
};

struct LeaderboardPage {
  std::vector<ScoreEntry> entries;
  std::string nextCursor;  // "" on the last page
};

enum class SubmissionStatus { Pending, Accepted, Refused };
const char* ToString(SubmissionStatus status);

struct Submission {
  int64_t id = 0;
  int64_t playerId = 0;
  std::string board;
  int64_t claimedScore = 0;
  SubmissionStatus status = SubmissionStatus::Pending;
  std::string reason;                 // why it was refused
  std::optional<int64_t> provedScore;  // what its replay showed
  int64_t createdAtMs = 0;
  std::optional<int64_t> finishedAtMs;
};

// A pending submission taken for verification.
struct VerificationJob {
  int64_t submissionId = 0;
  int64_t playerId = 0;
  std::string board;
  int64_t claimedScore = 0;
  std::string recording;
};

struct AchievementState {
  std::string id;
  int32_t currentSteps = 0;
  double percent = 0;
  bool unlocked = false;
  bool revealed = false;
  bool rewardClaimed = false;
};

struct SaveSlot {
  std::string slot;
  int64_t version = 0;  // 1 for the first write, one more for each
  std::string data;
  std::string description;
  double playedSeconds = 0;
  int64_t modifiedAtMs = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // --- players and sessions
  virtual std::optional<Device> FindDevice(const std::string& deviceId) = 0;
  // The new player's id; when the device was registered meanwhile (two sign-ins racing), the
  // existing player's, with `created` false.
  virtual int64_t RegisterDevice(const std::string& deviceId, const std::string& secretHash,
                                 const std::string& displayName, int64_t nowMs,
                                 bool& created) = 0;
  virtual std::string DisplayName(int64_t playerId) = 0;
  virtual void SetDisplayName(int64_t playerId, const std::string& name) = 0;
  virtual void AddSession(const std::string& tokenHash, int64_t playerId, int64_t expiresAtMs) = 0;
  // The player of a session that has not expired at `nowMs`.
  virtual std::optional<int64_t> SessionPlayer(const std::string& tokenHash, int64_t nowMs) = 0;
  // Returns how many went.
  virtual int64_t DeleteExpiredSessions(int64_t nowMs) = 0;

  // --- submissions
  // Stores a submission: pending with its recording, or already refused (`refusedReason` not
  // empty; the recording is then not kept). The same recording sent again by the same player
  // to the same board gives back the first submission, with `created` false.
  virtual Submission AddSubmission(int64_t playerId, const std::string& board,
                                   int64_t claimedScore, const std::string& recordingHash,
                                   const std::string& recording, const std::string& refusedReason,
                                   int64_t nowMs, bool& created) = 0;
  virtual std::optional<Submission> GetSubmission(int64_t id) = 0;
  // Takes the oldest pending submission whose lease is free (none, or run out at `nowMs`) and
  // leases it to `owner` until nowMs + leaseMs. Several servers may claim at once; each job goes
  // to one of them.
  virtual std::optional<VerificationJob> ClaimPending(const std::string& owner, int64_t nowMs,
                                                      int64_t leaseMs) = 0;
  // Frees the leases `owner` holds (a restarted server takes its jobs up again at once).
  virtual int64_t ReleaseLeases(const std::string& owner) = 0;
  // Records the verdict; an accepted score becomes the player's entry when it beats theirs. A
  // submission that is no longer pending is left as it is (false). Only the recordings that
  // wait and the one behind each entry are kept: a refused one's, or one an entry no longer
  // rests on, goes (its hash stays, so it is still known when sent again).
  virtual bool FinishSubmission(int64_t id, bool accepted, std::optional<int64_t> provedScore,
                                const std::string& reason, int64_t nowMs) = 0;
  virtual int64_t PendingCount() = 0;
  // The recording a submission keeps (see FinishSubmission), for an operator or a viewer.
  virtual std::optional<std::string> KeptRecording(int64_t submissionId) = 0;

  // --- leaderboards
  // At most `limit` entries from the best, or after `cursor` (from an earlier page). A cursor
  // that does not parse throws std::invalid_argument.
  virtual LeaderboardPage Top(const std::string& board, int limit, const std::string& cursor) = 0;
  virtual std::optional<ScoreEntry> Entry(const std::string& board, int64_t playerId) = 0;
  // Up to `count` entries on each side of the player's, and the player's own; empty when the
  // player has none.
  virtual std::vector<ScoreEntry> Around(const std::string& board, int64_t playerId,
                                         int count) = 0;

  // --- achievements (the rules are the local game service's; see SqlStorage)
  virtual std::vector<AchievementState> Achievements(int64_t playerId) = 0;
  virtual AchievementState ReportProgress(int64_t playerId, const std::string& achievementId,
                                          double percent, int32_t totalSteps, int64_t nowMs) = 0;
  // `opId` (may be empty) makes a resend count once.
  virtual AchievementState Increment(int64_t playerId, const std::string& achievementId,
                                     int32_t steps, int32_t totalSteps, const std::string& opId,
                                     int64_t nowMs) = 0;
  enum class Claim { Claimed, AlreadyClaimed, NotUnlocked };
  virtual Claim ClaimReward(int64_t playerId, const std::string& achievementId, int64_t nowMs) = 0;

  // --- saved games
  virtual std::optional<SaveSlot> GetSave(int64_t playerId, const std::string& slot) = 0;
  // Writes when the stored version is `expectedVersion` (0: no save yet), making it one more;
  // otherwise writes nothing. Either way returns the slot as it now stands.
  virtual SaveSlot PutSave(int64_t playerId, const std::string& slot, int64_t expectedVersion,
                           const std::string& data, const std::string& description,
                           double playedSeconds, int64_t nowMs, bool& written) = 0;
};

// Storage over a SQL database; the schema migrations are applied when it opens.
std::unique_ptr<Storage> MakeSqlStorage(std::unique_ptr<SqlDatabase> db);

// The schema migrations of a dialect, in order: version, name and SQL, from
// server/migrations/<dialect>/NNNN_name.sql.
struct Migration {
  int version;
  const char* name;
  const char* sql;
};
const std::vector<Migration>& Migrations(SqlDialect dialect);
// Applies those not yet applied, each in its own transaction; several servers starting at once
// apply each once. Returns how many it applied.
int Migrate(SqlDatabase& db);

}  // namespace server
