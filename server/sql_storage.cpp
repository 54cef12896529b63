// Storage over SQL. The statements are the same on SQLite and PostgreSQL except where a
// dialect is named: both take $N parameters, ON CONFLICT and RETURNING. Read-modify-write
// operations lock the row they change (PostgreSQL: FOR UPDATE; SQLite: its write
// transactions run one at a time), so two requests never lose each other's update.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "server/storage.h"

namespace server {

const char* ToString(SubmissionStatus status) {
  switch (status) {
    case SubmissionStatus::Pending:
      return "pending";
    case SubmissionStatus::Accepted:
      return "accepted";
    case SubmissionStatus::Refused:
      return "refused";
  }
  return "pending";
}

namespace {

SubmissionStatus StatusFrom(const std::string& s) {
  if (s == "accepted") return SubmissionStatus::Accepted;
  if (s == "refused") return SubmissionStatus::Refused;
  return SubmissionStatus::Pending;
}

// The rank order: score high to low, then the earlier, then the lower player id.
struct RankKey {
  int64_t score = 0;
  int64_t achievedAt = 0;
  int64_t playerId = 0;
};

std::string CursorOf(const RankKey& k) {
  return std::to_string(k.score) + "." + std::to_string(k.achievedAt) + "." +
         std::to_string(k.playerId);
}

RankKey ParseCursor(const std::string& cursor) {
  RankKey k;
  int64_t* parts[] = {&k.score, &k.achievedAt, &k.playerId};
  const char* p = cursor.data();
  const char* end = cursor.data() + cursor.size();
  for (int i = 0; i < 3; ++i) {
    const auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc() || next == p) throw std::invalid_argument("bad cursor");
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') throw std::invalid_argument("bad cursor");
      ++p;
    }
  }
  if (p != end) throw std::invalid_argument("bad cursor");
  return k;
}

// Rows ranked before (s, a, p) = ($2, $3, $4), and after it.
constexpr const char* kBetter =
    "(s.score > $2 OR (s.score = $2 AND (s.achieved_at < $3 OR (s.achieved_at = $3 AND "
    "s.player_id < $4))))";
constexpr const char* kWorse =
    "(s.score < $2 OR (s.score = $2 AND (s.achieved_at > $3 OR (s.achieved_at = $3 AND "
    "s.player_id > $4))))";
constexpr const char* kEntryColumns =
    "SELECT s.player_id, p.display_name, s.score, s.achieved_at FROM scores s JOIN players p ON "
    "p.id = s.player_id WHERE s.board = $1";

ScoreEntry EntryFrom(const SqlRow& r, int64_t rank) {
  return {rank, r.Int(0), r.Text(1), r.Int(2), r.Int(3)};
}

constexpr const char* kSubmissionColumns =
    "SELECT id, player_id, board, claimed_score, status, reason, proved_score, created_at, "
    "finished_at FROM submissions";

Submission SubmissionFrom(const SqlRow& r) {
  Submission s;
  s.id = r.Int(0);
  s.playerId = r.Int(1);
  s.board = r.Text(2);
  s.claimedScore = r.Int(3);
  s.status = StatusFrom(r.Text(4));
  s.reason = r.Text(5);
  if (!r.IsNull(6)) s.provedScore = r.Int(6);
  s.createdAtMs = r.Int(7);
  if (!r.IsNull(8)) s.finishedAtMs = r.Int(8);
  return s;
}

class SqlStorage final : public Storage {
 public:
  explicit SqlStorage(std::unique_ptr<SqlDatabase> db) : db_(std::move(db)) { Migrate(*db_); }

  std::optional<Device> FindDevice(const std::string& deviceId) override {
    SqlResult r = db_->Acquire()->Query(
        "SELECT id, secret_hash, display_name FROM players WHERE device_id = $1", {deviceId});
    if (r.rows.empty()) return std::nullopt;
    return Device{r.rows[0].Int(0), r.rows[0].Text(1), r.rows[0].Text(2)};
  }

  int64_t RegisterDevice(const std::string& deviceId, const std::string& secretHash,
                         const std::string& displayName, int64_t nowMs, bool& created) override {
    return db_->Transaction(true, [&](SqlConnection& c) {
      SqlResult r = c.Query(
          "INSERT INTO players (device_id, secret_hash, display_name, created_at) "
          "VALUES ($1, $2, $3, $4) ON CONFLICT (device_id) DO NOTHING RETURNING id",
          {deviceId, secretHash, displayName, nowMs});
      created = !r.rows.empty();
      if (created) return r.rows[0].Int(0);
      return c.Query("SELECT id FROM players WHERE device_id = $1", {deviceId}).rows.at(0).Int(0);
    });
  }

  std::string DisplayName(int64_t playerId) override {
    SqlResult r =
        db_->Acquire()->Query("SELECT display_name FROM players WHERE id = $1", {playerId});
    return r.rows.empty() ? std::string() : r.rows[0].Text(0);
  }

  void SetDisplayName(int64_t playerId, const std::string& name) override {
    db_->Acquire()->Query("UPDATE players SET display_name = $2 WHERE id = $1", {playerId, name});
  }

  void AddSession(const std::string& tokenHash, int64_t playerId, int64_t expiresAtMs) override {
    db_->Acquire()->Query(
        "INSERT INTO sessions (token_hash, player_id, expires_at) VALUES ($1, $2, $3)",
        {tokenHash, playerId, expiresAtMs});
  }

  std::optional<int64_t> SessionPlayer(const std::string& tokenHash, int64_t nowMs) override {
    SqlResult r = db_->Acquire()->Query(
        "SELECT player_id FROM sessions WHERE token_hash = $1 AND expires_at > $2",
        {tokenHash, nowMs});
    if (r.rows.empty()) return std::nullopt;
    return r.rows[0].Int(0);
  }

  int64_t DeleteExpiredSessions(int64_t nowMs) override {
    return db_->Acquire()->Query("DELETE FROM sessions WHERE expires_at <= $1", {nowMs}).affected;
  }

  Submission AddSubmission(int64_t playerId, const std::string& board, int64_t claimedScore,
                           const std::string& recordingHash, const std::string& recording,
                           const std::string& refusedReason, int64_t nowMs,
                           bool& created) override {
    const bool refused = !refusedReason.empty();
    return db_->Transaction(true, [&](SqlConnection& c) {
      SqlResult r = c.Query(
          "INSERT INTO submissions (player_id, board, claimed_score, recording_hash, recording, "
          "status, reason, created_at, finished_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
          "ON CONFLICT (player_id, board, recording_hash) DO NOTHING RETURNING id",
          {playerId, board, claimedScore, recordingHash,
           refused ? SqlValue(nullptr) : SqlValue(recording), refused ? "refused" : "pending",
           refusedReason, nowMs, refused ? SqlValue(nowMs) : SqlValue(nullptr)});
      created = !r.rows.empty();
      SqlResult s = c.Query(std::string(kSubmissionColumns) +
                                " WHERE player_id = $1 AND board = $2 AND recording_hash = $3",
                            {playerId, board, recordingHash});
      return SubmissionFrom(s.rows.at(0));
    });
  }

  std::optional<Submission> GetSubmission(int64_t id) override {
    SqlResult r = db_->Acquire()->Query(std::string(kSubmissionColumns) + " WHERE id = $1", {id});
    if (r.rows.empty()) return std::nullopt;
    return SubmissionFrom(r.rows[0]);
  }

  std::optional<VerificationJob> ClaimPending(const std::string& owner, int64_t nowMs,
                                              int64_t leaseMs) override {
    // PostgreSQL hands each row to one claimer and lets the others pass over it.
    const std::string lock =
        db_->Dialect() == SqlDialect::Postgres ? " FOR UPDATE SKIP LOCKED" : "";
    return db_->Transaction(true, [&](SqlConnection& c) -> std::optional<VerificationJob> {
      SqlResult r = c.Query(
          "SELECT id, player_id, board, claimed_score, recording FROM submissions "
          "WHERE status = 'pending' AND (lease_until IS NULL OR lease_until < $1) "
          "ORDER BY id LIMIT 1" + lock,
          {nowMs});
      if (r.rows.empty()) return std::nullopt;
      const SqlRow& row = r.rows[0];
      c.Query("UPDATE submissions SET lease_owner = $2, lease_until = $3 WHERE id = $1",
              {row.Int(0), owner, nowMs + leaseMs});
      return VerificationJob{row.Int(0), row.Int(1), row.Text(2), row.Int(3), row.Text(4)};
    });
  }

  int64_t ReleaseLeases(const std::string& owner) override {
    return db_->Acquire()
        ->Query(
            "UPDATE submissions SET lease_owner = NULL, lease_until = NULL "
            "WHERE status = 'pending' AND lease_owner = $1",
            {owner})
        .affected;
  }

  bool FinishSubmission(int64_t id, bool accepted, std::optional<int64_t> provedScore,
                        const std::string& reason, int64_t nowMs) override {
    return db_->Transaction(true, [&](SqlConnection& c) {
      const SqlValue proved = provedScore ? SqlValue(*provedScore) : SqlValue(nullptr);
      SqlResult r = c.Query(
          "UPDATE submissions SET status = $2, reason = $3, proved_score = $4, finished_at = $5, "
          "lease_owner = NULL, lease_until = NULL WHERE id = $1 AND status = 'pending'",
          {id, accepted ? "accepted" : "refused", reason, proved, nowMs});
      if (r.affected == 0) return false;
      if (accepted)
        c.Query(
            "INSERT INTO scores (board, player_id, score, achieved_at, submission_id) "
            "SELECT board, player_id, claimed_score, created_at, id FROM submissions WHERE id = $1 "
            "ON CONFLICT (board, player_id) DO UPDATE SET score = excluded.score, "
            "achieved_at = excluded.achieved_at, submission_id = excluded.submission_id "
            "WHERE excluded.score > scores.score",
            {id});
      // Recordings of up to megabytes each, sent as often as the limits allow: only those an
      // entry rests on stay, so the database grows with the players, not with their tries.
      c.Query(
          "UPDATE submissions SET recording = NULL WHERE player_id = (SELECT player_id FROM "
          "submissions WHERE id = $1) AND board = (SELECT board FROM submissions WHERE id = $1) "
          "AND status <> 'pending' AND recording IS NOT NULL AND id NOT IN (SELECT submission_id "
          "FROM scores WHERE board = submissions.board AND player_id = submissions.player_id)",
          {id});
      return true;
    });
  }

  std::optional<std::string> KeptRecording(int64_t submissionId) override {
    SqlResult r = db_->Acquire()->Query(
        "SELECT recording FROM submissions WHERE id = $1 AND recording IS NOT NULL",
        {submissionId});
    if (r.rows.empty()) return std::nullopt;
    return r.rows[0].Text(0);
  }

  int64_t PendingCount() override {
    return db_->Acquire()
        ->Query("SELECT COUNT(*) FROM submissions WHERE status = 'pending'", {})
        .rows.at(0)
        .Int(0);
  }

  LeaderboardPage Top(const std::string& board, int limit, const std::string& cursor) override {
    LeaderboardPage page;
    limit = std::max(limit, 1);
    // PostgreSQL must know the type of every parameter it is given: only those used go.
    std::vector<SqlValue> params{board};
    std::string sql = kEntryColumns;
    int64_t rank = 1;
    auto c = db_->Acquire();
    if (!cursor.empty()) {
      const RankKey k = ParseCursor(cursor);
      params.insert(params.end(), {k.score, k.achievedAt, k.playerId});
      sql += std::string(" AND ") + kWorse;
      rank = 1 + c->Query(std::string("SELECT COUNT(*) FROM scores s WHERE s.board = $1 AND ") +
                              "NOT " + kWorse,
                          params)
                     .rows.at(0)
                     .Int(0);
    }
    params.push_back(static_cast<int64_t>(limit) + 1);
    sql += " ORDER BY s.score DESC, s.achieved_at, s.player_id LIMIT $" +
           std::to_string(params.size());
    SqlResult r = c->Query(sql, params);
    for (const SqlRow& row : r.rows) {
      if (static_cast<int>(page.entries.size()) == limit) {
        const ScoreEntry& last = page.entries.back();
        page.nextCursor = CursorOf({last.score, last.achievedAtMs, last.playerId});
        break;
      }
      page.entries.push_back(EntryFrom(row, rank++));
    }
    return page;
  }

  std::optional<ScoreEntry> Entry(const std::string& board, int64_t playerId) override {
    auto c = db_->Acquire();
    return EntryOn(*c, board, playerId);
  }

  std::vector<ScoreEntry> Around(const std::string& board, int64_t playerId, int count) override {
    auto c = db_->Acquire();
    const std::optional<ScoreEntry> me = EntryOn(*c, board, playerId);
    if (!me) return {};
    count = std::clamp(count, 0, 50);
    const std::vector<SqlValue> params{board, me->score, me->achievedAtMs, me->playerId,
                                       static_cast<int64_t>(count)};
    SqlResult above = c->Query(std::string(kEntryColumns) + " AND " + kBetter +
                                   " ORDER BY s.score, s.achieved_at DESC, s.player_id DESC "
                                   "LIMIT $5",
                               params);
    SqlResult below = c->Query(std::string(kEntryColumns) + " AND " + kWorse +
                                   " ORDER BY s.score DESC, s.achieved_at, s.player_id LIMIT $5",
                               params);
    std::vector<ScoreEntry> out;
    const auto n = static_cast<int64_t>(above.rows.size());
    for (int64_t i = n - 1; i >= 0; --i)
      out.push_back(EntryFrom(above.rows[static_cast<size_t>(i)], me->rank - 1 - i));
    out.push_back(*me);
    int64_t rank = me->rank;
    for (const SqlRow& row : below.rows) out.push_back(EntryFrom(row, ++rank));
    return out;
  }

  std::vector<AchievementState> Achievements(int64_t playerId) override {
    SqlResult r = db_->Acquire()->Query(
        "SELECT achievement_id, current_steps, percent, unlocked, revealed, reward_claimed "
        "FROM achievements WHERE player_id = $1 ORDER BY achievement_id",
        {playerId});
    std::vector<AchievementState> out;
    for (const SqlRow& row : r.rows) out.push_back(AchievementFrom(row));
    return out;
  }

  AchievementState ReportProgress(int64_t playerId, const std::string& achievementId,
                                  double percent, int32_t totalSteps, int64_t nowMs) override {
    return db_->Transaction(true, [&](SqlConnection& c) {
      AchievementState a = LockAchievement(c, playerId, achievementId, nowMs);
      a.revealed = true;
      if (percent >= 100) {
        a.unlocked = true;
        a.percent = 100;
        a.currentSteps = totalSteps;
      } else if (!a.unlocked) {
        a.percent = std::max(a.percent, percent);
      }
      StoreAchievement(c, playerId, a, nowMs);
      return a;
    });
  }

  AchievementState Increment(int64_t playerId, const std::string& achievementId, int32_t steps,
                             int32_t totalSteps, const std::string& opId, int64_t nowMs) override {
    return db_->Transaction(true, [&](SqlConnection& c) {
      AchievementState a = LockAchievement(c, playerId, achievementId, nowMs);
      if (!opId.empty() &&
          c.Query("INSERT INTO applied_ops (player_id, op_id, applied_at) VALUES ($1, $2, $3) "
                  "ON CONFLICT (player_id, op_id) DO NOTHING",
                  {playerId, opId, nowMs})
                  .affected == 0)
        return a;  // counted when it first came
      const int64_t sum = int64_t{a.currentSteps} + steps;
      a.currentSteps = static_cast<int32_t>(std::min<int64_t>(sum, totalSteps));
      a.percent = 100.0 * a.currentSteps / totalSteps;
      a.unlocked = a.currentSteps >= totalSteps;
      a.revealed = true;
      StoreAchievement(c, playerId, a, nowMs);
      return a;
    });
  }

  Claim ClaimReward(int64_t playerId, const std::string& achievementId, int64_t nowMs) override {
    return db_->Transaction(true, [&](SqlConnection& c) {
      AchievementState a = LockAchievement(c, playerId, achievementId, nowMs);
      if (!a.unlocked) return Claim::NotUnlocked;
      if (a.rewardClaimed) return Claim::AlreadyClaimed;
      a.rewardClaimed = true;
      StoreAchievement(c, playerId, a, nowMs);
      return Claim::Claimed;
    });
  }

  std::optional<SaveSlot> GetSave(int64_t playerId, const std::string& slot) override {
    auto c = db_->Acquire();
    return SaveOn(*c, playerId, slot);
  }

  SaveSlot PutSave(int64_t playerId, const std::string& slot, int64_t expectedVersion,
                   const std::string& data, const std::string& description, double playedSeconds,
                   int64_t nowMs, bool& written) override {
    return db_->Transaction(true, [&](SqlConnection& c) {
      SqlResult r =
          expectedVersion == 0
              ? c.Query(
                    "INSERT INTO saves (player_id, slot, version, data, description, "
                    "played_seconds, modified_at) VALUES ($1, $2, 1, $3, $4, $5, $6) "
                    "ON CONFLICT (player_id, slot) DO NOTHING",
                    {playerId, slot, data, description, playedSeconds, nowMs})
              : c.Query(
                    "UPDATE saves SET version = version + 1, data = $3, description = $4, "
                    "played_seconds = $5, modified_at = $6 "
                    "WHERE player_id = $1 AND slot = $2 AND version = $7",
                    {playerId, slot, data, description, playedSeconds, nowMs, expectedVersion});
      written = r.affected == 1;
      if (std::optional<SaveSlot> now = SaveOn(c, playerId, slot)) return *now;
      SaveSlot none;  // version 0: there is no save
      none.slot = slot;
      return none;
    });
  }

 private:
  std::optional<ScoreEntry> EntryOn(SqlConnection& c, const std::string& board,
                                    int64_t playerId) {
    SqlResult r = c.Query(std::string(kEntryColumns) + " AND s.player_id = $2", {board, playerId});
    if (r.rows.empty()) return std::nullopt;
    ScoreEntry e = EntryFrom(r.rows[0], 0);
    e.rank = 1 + c.Query(std::string("SELECT COUNT(*) FROM scores s WHERE s.board = $1 AND ") +
                             kBetter,
                         {board, e.score, e.achievedAtMs, e.playerId})
                     .rows.at(0)
                     .Int(0);
    return e;
  }

  static AchievementState AchievementFrom(const SqlRow& r) {
    AchievementState a;
    a.id = r.Text(0);
    a.currentSteps = static_cast<int32_t>(r.Int(1));
    a.percent = r.Double(2);
    a.unlocked = r.Int(3) != 0;
    a.revealed = r.Int(4) != 0;
    a.rewardClaimed = r.Int(5) != 0;
    return a;
  }

  // The player's row of the achievement, made when missing and locked for the transaction.
  AchievementState LockAchievement(SqlConnection& c, int64_t playerId, const std::string& id,
                                   int64_t nowMs) {
    c.Query(
        "INSERT INTO achievements (player_id, achievement_id, updated_at) VALUES ($1, $2, $3) "
        "ON CONFLICT (player_id, achievement_id) DO NOTHING",
        {playerId, id, nowMs});
    const std::string lock = db_->Dialect() == SqlDialect::Postgres ? " FOR UPDATE" : "";
    SqlResult r = c.Query(
        "SELECT achievement_id, current_steps, percent, unlocked, revealed, reward_claimed "
        "FROM achievements WHERE player_id = $1 AND achievement_id = $2" + lock,
        {playerId, id});
    return AchievementFrom(r.rows.at(0));
  }

  static void StoreAchievement(SqlConnection& c, int64_t playerId, const AchievementState& a,
                               int64_t nowMs) {
    c.Query(
        "UPDATE achievements SET current_steps = $3, percent = $4, unlocked = $5, revealed = $6, "
        "reward_claimed = $7, updated_at = $8 WHERE player_id = $1 AND achievement_id = $2",
        {playerId, a.id, int64_t{a.currentSteps}, a.percent, int64_t{a.unlocked},
         int64_t{a.revealed}, int64_t{a.rewardClaimed}, nowMs});
  }

  static std::optional<SaveSlot> SaveOn(SqlConnection& c, int64_t playerId,
                                        const std::string& slot) {
    SqlResult r = c.Query(
        "SELECT slot, version, data, description, played_seconds, modified_at FROM saves "
        "WHERE player_id = $1 AND slot = $2",
        {playerId, slot});
    if (r.rows.empty()) return std::nullopt;
    const SqlRow& row = r.rows[0];
    return SaveSlot{row.Text(0), row.Int(1),    row.Text(2),
                    row.Text(3), row.Double(4), row.Int(5)};
  }

  std::unique_ptr<SqlDatabase> db_;
};

}  // namespace

std::unique_ptr<Storage> MakeSqlStorage(std::unique_ptr<SqlDatabase> db) {
  return std::make_unique<SqlStorage>(std::move(db));
}

int Migrate(SqlDatabase& db) {
  const bool postgres = db.Dialect() == SqlDialect::Postgres;
  int applied = 0;
  for (const Migration& m : Migrations(db.Dialect())) {
    const bool ran = db.Transaction(true, [&](SqlConnection& c) {
      // Servers starting together take turns; each sees what the one before applied.
      if (postgres) c.Query("SELECT pg_advisory_xact_lock(7272001)", {});
      c.ExecuteScript(
          "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
          "name TEXT NOT NULL)");
      if (!c.Query("SELECT 1 FROM schema_migrations WHERE version = $1",
                   {static_cast<int64_t>(m.version)})
               .rows.empty())
        return false;
      c.ExecuteScript(m.sql);
      c.Query("INSERT INTO schema_migrations (version, name) VALUES ($1, $2)",
              {static_cast<int64_t>(m.version), std::string(m.name)});
      return true;
    });
    if (ran) ++applied;
  }
  return applied;
}

}  // namespace server
