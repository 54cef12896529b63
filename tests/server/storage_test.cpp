// The storage, the same tests on SQLite and on PostgreSQL.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using server::Storage;
using server::SubmissionStatus;

// Opens one storage, s_, on the test's own database, so each case starts with empty tables. Times
// are plain numbers passed in by the tests, which makes expiry and tie-breaking exact without
// waiting.
class StorageTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // The skip in the base SetUp doesn't stop this function. Without the check, a skipped
    // PostgreSQL test would go on to open storage with an empty URL.
    if (IsSkipped()) return;
    s_ = db_->OpenStorage();
  }
  // The device id is derived from the name, so asking for the same name twice gives the same
  // player.
  int64_t Player(const std::string& name, int64_t at = 1000) {
    bool created = false;
    return s_->RegisterDevice(DeviceId(name), "hash-" + name, name, at, created);
  }
  // An accepted submission of `score` by `player` at `at`.
  void Score(int64_t player, int64_t score, int64_t at, const std::string& board = "B") {
    bool created = false;
    // The growing salt gives each call a new hash (h1, h2 and so on). A repeated hash would be
    // taken as the same recording sent again, and no second submission would be made.
    const auto sub = s_->AddSubmission(player, board, score, "h" + std::to_string(++salt_),
                                       "rec", "", at, created);
    ASSERT_TRUE(s_->FinishSubmission(sub.id, true, score, "", at + 1));
  }
  std::unique_ptr<Storage> s_;
  int salt_ = 0;
};

TEST_P(StorageTest, DevicesSessionsAndTheirExpiry) {
  bool created = false;
  const int64_t a = s_->RegisterDevice("device-aaaaaaaaaaaaaaaa", "h1", "Ann", 10, created);
  EXPECT_TRUE(created);
  // A second registration of the same device (two sign-ins racing) finds the first.
  EXPECT_EQ(s_->RegisterDevice("device-aaaaaaaaaaaaaaaa", "h2", "Other", 11, created), a);
  EXPECT_FALSE(created);
  const auto d = s_->FindDevice("device-aaaaaaaaaaaaaaaa");
  ASSERT_TRUE(d);
  // The losing registration's hash h2 is dropped: the secret stays the one the device first
  // registered with.
  EXPECT_EQ(d->secretHash, "h1");
  EXPECT_FALSE(s_->FindDevice("device-bbbbbbbbbbbbbbbb"));
  s_->SetDisplayName(a, "Anna");
  EXPECT_EQ(s_->DisplayName(a), "Anna");

  s_->AddSession("t1", a, 5000);
  // A session holds while the time is below its expiry: 4999 still finds the player, 5000 does
  // not.
  EXPECT_EQ(s_->SessionPlayer("t1", 4999), a);
  EXPECT_FALSE(s_->SessionPlayer("t1", 5000));
  EXPECT_FALSE(s_->SessionPlayer("t2", 0));
  // The clean-up uses the same boundary, so a session expiring exactly at 5000 is deleted and
  // counted.
  EXPECT_EQ(s_->DeleteExpiredSessions(5000), 1);
}

TEST_P(StorageTest, ABoardKeepsEachPlayersBestAndRanksTiesByWhoSetThemFirst) {
  const int64_t ann = Player("Ann"), bob = Player("Bob"), cat = Player("Cat");
  Score(ann, 500, 10);
  Score(bob, 700, 20);
  Score(cat, 700, 15);  // the same as Bob's, set earlier: ranked above him
  Score(ann, 400, 30);  // worse than her best: her entry stays
  const auto page = s_->Top("B", 10, "");
  ASSERT_EQ(page.entries.size(), 3u);
  EXPECT_EQ(page.entries[0].playerId, cat);
  EXPECT_EQ(page.entries[1].playerId, bob);
  EXPECT_EQ(page.entries[2].playerId, ann);
  EXPECT_EQ(page.entries[2].score, 500);
  EXPECT_EQ(page.entries[2].rank, 3);
  // Three entries fit in a page of ten, so there is no cursor to follow.
  EXPECT_TRUE(page.nextCursor.empty());
  EXPECT_TRUE(s_->Top("other", 10, "").entries.empty());

  Score(ann, 900, 40);  // better: replaces hers
  // Ann's 900 passes both 700s, which moves Cat from first to second.
  EXPECT_EQ(s_->Entry("B", ann)->rank, 1);
  EXPECT_EQ(s_->Entry("B", cat)->rank, 2);
  // Dan is registered by this very call but has no accepted score, so he has no entry.
  EXPECT_FALSE(s_->Entry("B", Player("Dan")));
}

TEST_P(StorageTest, PagesAfterACursorCoverTheBoardOnceWithRunningRanks) {
  std::vector<int64_t> players;
  for (int i = 0; i < 23; ++i) {
    players.push_back(Player("P" + std::to_string(i)));
    // i % 7 gives seven scores, 1000 to 1060, shared by three or four players each. With pages of
    // five, ties straddle page ends, which is where a cursor that held the score alone would skip
    // or repeat players.
    Score(players.back(), 1000 + (i % 7) * 10, 100 + i);  // many ties
  }
  std::set<int64_t> seen;
  std::string cursor;
  // Starts above any score used here, so the first comparison passes.
  int64_t expectRank = 1, lastScore = 1 << 30;
  int pages = 0;
  do {
    const auto page = s_->Top("B", 5, cursor);
    ++pages;
    for (const auto& e : page.entries) {
      // Ranks run 1 to 23 without a gap or a shared number, even among equal scores, and carry on
      // across pages.
      EXPECT_EQ(e.rank, expectRank++);
      EXPECT_LE(e.score, lastScore);
      lastScore = e.score;
      EXPECT_TRUE(seen.insert(e.playerId).second) << "player " << e.playerId << " twice";
    }
    // The loop's limit of ten pages keeps a cursor that never runs out from hanging the test.
    cursor = page.nextCursor;
  } while (!cursor.empty() && pages < 10);
  EXPECT_EQ(seen.size(), 23u);
  // 23 entries in pages of five make 5, 5, 5, 5 and 3; the short last page has no next cursor.
  EXPECT_EQ(pages, 5);

  // A malformed cursor must throw rather than quietly start from the top. The cases cover too few
  // parts, too many, empty ones and one that is not a number.
  for (const char* bad : {"x", "1.2", "1.2.3.4", "..", "1.2.x"})
    EXPECT_THROW(s_->Top("B", 5, bad), std::invalid_argument) << bad;
}

TEST_P(StorageTest, AroundAPlayerShowsTheirNeighboursWithTheirRanks) {
  std::vector<int64_t> p;
  for (int i = 0; i < 10; ++i) {
    p.push_back(Player("N" + std::to_string(i)));
    Score(p.back(), 100 * (10 - i), 50);  // p[i] has rank i + 1
  }
  // p[5] has rank 6, so two neighbours on either side give ranks 4 to 8, which are p[3] to p[7].
  auto around = s_->Around("B", p[5], 2);
  ASSERT_EQ(around.size(), 5u);
  for (size_t i = 0; i < around.size(); ++i) {
    EXPECT_EQ(around[i].playerId, p[3 + i]);
    EXPECT_EQ(around[i].rank, static_cast<int64_t>(4 + i));
  }
  around = s_->Around("B", p[0], 3);  // the top: nobody above
  // The missing places above are not made up from below: the player and three below make four.
  ASSERT_EQ(around.size(), 4u);
  EXPECT_EQ(around[0].rank, 1);
  EXPECT_TRUE(s_->Around("B", Player("NoScore"), 3).empty());
}

TEST_P(StorageTest, ASubmissionIsTakenOnceAndItsVerdictRecordedOnce) {
  const int64_t ann = Player("Ann");
  bool created = false;
  const auto first = s_->AddSubmission(ann, "B", 1234, "hash", "recording", "", 100, created);
  EXPECT_TRUE(created);
  EXPECT_EQ(first.status, SubmissionStatus::Pending);
  // The same recording again: the same submission.
  const auto again = s_->AddSubmission(ann, "B", 1234, "hash", "recording", "", 200, created);
  EXPECT_FALSE(created);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(s_->PendingCount(), 1);

  // A claim at 1000 for 500 holds until 1500, so the attempt at 1200 finds nothing and the one at
  // 1501 succeeds.
  const auto job = s_->ClaimPending("one", 1000, 500);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->recording, "recording");
  EXPECT_EQ(job->claimedScore, 1234);
  EXPECT_FALSE(s_->ClaimPending("two", 1200, 500)) << "leased to one";
  // The lease runs out (its holder died): another takes it.
  EXPECT_TRUE(s_->ClaimPending("two", 1501, 500));
  // Counts one lease: the job now belongs to "two", and the expired claim of "one" plays no part.
  EXPECT_EQ(s_->ReleaseLeases("two"), 1);
  // Without the release, the lease taken at 1501 would have blocked this claim until 2001.
  EXPECT_TRUE(s_->ClaimPending("three", 1502, 500)) << "released";

  // The verdict is recorded by submission id, without naming the lease holder. The first one
  // stands: the acceptance at 1700 returns false and changes neither status, reason nor proved
  // score.
  EXPECT_TRUE(s_->FinishSubmission(first.id, false, 999, "it claims more", 1600));
  EXPECT_FALSE(s_->FinishSubmission(first.id, true, 1234, "", 1700)) << "decided already";
  const auto done = s_->GetSubmission(first.id);
  EXPECT_EQ(done->status, SubmissionStatus::Refused);
  EXPECT_EQ(done->reason, "it claims more");
  EXPECT_EQ(done->provedScore, 999);
  EXPECT_TRUE(s_->Top("B", 10, "").entries.empty()) << "a refused time stays off the board";

  // A non-empty reason when adding refuses the submission at once, so it never waits for a
  // verifier.
  const auto door = s_->AddSubmission(ann, "B", 5, "other", "bytes", "damaged", 1800, created);
  EXPECT_EQ(door.status, SubmissionStatus::Refused);
  EXPECT_EQ(door.reason, "damaged");
  // At 5000 the last lease, taken at 1502 for 500, is long over, so an empty result shows that
  // neither refused submission is still in the queue.
  EXPECT_FALSE(s_->ClaimPending("one", 5000, 500));
}

TEST_P(StorageTest, OnlyTheRecordingsThatWaitOrThatAnEntryRestsOnAreKept) {
  const int64_t ann = Player("Ann"), bob = Player("Bob");
  bool created = false;
  // created is captured by reference, so after a call it tells whether that submission was new;
  // the last check of the test relies on this.
  auto submit = [&](int64_t player, int64_t score, const std::string& hash) {
    return s_->AddSubmission(player, "B", score, hash, "recording " + hash, "", 100, created).id;
  };
  const int64_t first = submit(ann, 5000, "a1");
  const int64_t refused = submit(ann, 9000, "a2");
  const int64_t worse = submit(ann, 4000, "a3");
  const int64_t better = submit(ann, 6000, "a4");
  const int64_t bobs = submit(bob, 3000, "b1");
  const int64_t waiting = submit(ann, 7000, "a5");
  // Ann's entry becomes 5000 here. Her refused 9000 and her lower 4000 leave it alone, so their
  // recordings go as soon as they are decided.
  ASSERT_TRUE(s_->FinishSubmission(first, true, 5000, "", 200));
  ASSERT_TRUE(s_->FinishSubmission(refused, false, 1000, "it claims more", 201));
  ASSERT_TRUE(s_->FinishSubmission(worse, true, 4000, "", 202));
  ASSERT_TRUE(s_->FinishSubmission(bobs, true, 3000, "", 203));
  EXPECT_EQ(s_->KeptRecording(first), "recording a1");
  EXPECT_FALSE(s_->KeptRecording(refused));
  EXPECT_FALSE(s_->KeptRecording(worse)) << "no entry rests on it";
  // 6000 beats 5000, so the entry now rests on a4 and a1 is let go in the same step.
  ASSERT_TRUE(s_->FinishSubmission(better, true, 6000, "", 204));
  EXPECT_FALSE(s_->KeptRecording(first)) << "the entry moved on";
  EXPECT_EQ(s_->KeptRecording(better), "recording a4");
  EXPECT_EQ(s_->KeptRecording(bobs), "recording b1") << "another player's stays";
  EXPECT_EQ(s_->KeptRecording(waiting), "recording a5");
  // Sent again, a refused recording is still the submission it was.
  EXPECT_EQ(submit(ann, 9000, "a2"), refused);
  // Dropping the recording's bytes must not drop its hash, or a refused recording could be sent
  // again as new.
  EXPECT_FALSE(created);
}

TEST_P(StorageTest, ServersSharingTheDatabaseEachTakeEveryJobOnce) {
  const int64_t ann = Player("Ann");
  constexpr int kJobs = 40;
  for (int i = 0; i < kJobs; ++i) {
    bool created = false;
    s_->AddSubmission(ann, "B", i + 1, "h" + std::to_string(i), "r", "", 100, created);
  }
  std::vector<std::unique_ptr<Storage>> servers;
  // Separate storages with their own connections stand in for separate servers, so the claims meet
  // in the database and not in one object's locks.
  for (int i = 0; i < 4; ++i) servers.push_back(db_->OpenStorage(2));
  std::mutex m;
  // A multiset keeps duplicates: a job handed out twice would raise the total above 40, while a
  // plain set would hide it.
  std::multiset<int64_t> taken;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      // All threads claim at time 1000 with a lease of 60000, so no lease can run out and a second
      // claim of a job would be a real double. A thread ends when nothing is left to claim.
      while (auto job = servers[i]->ClaimPending("s" + std::to_string(i), 1000, 60000)) {
        std::lock_guard lock(m);
        taken.insert(job->submissionId);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.size(), static_cast<size_t>(kJobs));
  EXPECT_EQ(std::set<int64_t>(taken.begin(), taken.end()).size(), static_cast<size_t>(kJobs));
}

TEST_P(StorageTest, AchievementsFollowTheLocalServicesRules) {
  const int64_t ann = Player("Ann");
  // Progress below 100 only ever rises; 100 unlocks with every step.
  auto a = s_->ReportProgress(ann, "plain", 40, 1, 10);
  EXPECT_TRUE(a.revealed);
  EXPECT_DOUBLE_EQ(a.percent, 40);
  EXPECT_DOUBLE_EQ(s_->ReportProgress(ann, "plain", 20, 1, 11).percent, 40);
  a = s_->ReportProgress(ann, "plain", 100, 1, 12);
  EXPECT_TRUE(a.unlocked);
  EXPECT_EQ(a.currentSteps, 1);
  EXPECT_DOUBLE_EQ(s_->ReportProgress(ann, "plain", 10, 1, 13).percent, 100) << "stays unlocked";
  // Reporting zero progress is enough to reveal an achievement.
  EXPECT_EQ(s_->ReportProgress(ann, "reveal", 0, 1, 14).revealed, true);

  // Steps add up to the total and no further; a resent increment counts once.
  struct Step {
    int32_t steps;
    const char* op;
    int32_t expect;
    bool unlocked;
  };
  // With a total of 3 the count goes 1, stays 1 for the resent op1, 2, then 3 because 2 + 5 is
  // capped, which unlocks it. The last increment has no operation id and leaves the full count at
  // 3.
  for (const Step& st : {Step{1, "op1", 1, false}, Step{1, "op1", 1, false},
                         Step{1, "op2", 2, false}, Step{5, "op3", 3, true},
                         Step{1, "", 3, true}}) {
    a = s_->Increment(ann, "steps", st.steps, 3, st.op, 20);
    EXPECT_EQ(a.currentSteps, st.expect) << st.op;
    EXPECT_EQ(a.unlocked, st.unlocked) << st.op;
  }
  EXPECT_DOUBLE_EQ(a.percent, 100);

  // A reward is claimed once, and only when unlocked.
  EXPECT_EQ(s_->ClaimReward(ann, "locked", 30), Storage::Claim::NotUnlocked);
  EXPECT_EQ(s_->ClaimReward(ann, "plain", 31), Storage::Claim::Claimed);
  EXPECT_EQ(s_->ClaimReward(ann, "plain", 32), Storage::Claim::AlreadyClaimed);
  const auto list = s_->Achievements(ann);
  // The four are plain, reveal, steps and locked: the claim turned down for "locked" still leaves
  // a record.
  EXPECT_EQ(list.size(), 4u);
  EXPECT_TRUE(s_->Achievements(Player("Bob")).empty());
}

TEST_P(StorageTest, IncrementsFromManyRequestsAtOnceAreNeverLost) {
  const int64_t ann = Player("Ann");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      auto mine = db_->OpenStorage(1);
      // The empty operation id means no increment is taken for a resend, and the total of 1000
      // stays out of reach, so 4 threads of 10 must give exactly 40.
      for (int i = 0; i < 10; ++i) mine->Increment(ann, "many", 1, 1000, "", 1);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(s_->Achievements(ann).at(0).currentSteps, 40);
}

TEST_P(StorageTest, AnOlderWriteCannotOverwriteANewerSave) {
  const int64_t ann = Player("Ann"), bob = Player("Bob");
  bool written = false;
  // The number after the slot name is the version the writer last saw; 0 means it saw no save. A
  // write goes through if that matches what is stored, and the version then rises by one.
  auto s = s_->PutSave(ann, "GameSaveData", 0, "v1", "first", 5, 100, written);
  EXPECT_TRUE(written);
  EXPECT_EQ(s.version, 1);
  s = s_->PutSave(ann, "GameSaveData", 1, "v2", "second", 9, 200, written);
  EXPECT_TRUE(written);
  EXPECT_EQ(s.version, 2);
  // A device that read version 1 writes late: refused, and told what stands.
  s = s_->PutSave(ann, "GameSaveData", 1, "stale", "", 1, 300, written);
  EXPECT_FALSE(written);
  EXPECT_EQ(s.version, 2);
  EXPECT_EQ(s.data, "v2");
  // So is a "first" write over an existing one.
  s_->PutSave(ann, "GameSaveData", 0, "stale", "", 1, 300, written);
  EXPECT_FALSE(written);
  EXPECT_EQ(s_->GetSave(ann, "GameSaveData")->data, "v2");
  // The refused writes carried 1 second played; the 9 from version 2 shows that nothing of them
  // was stored.
  EXPECT_DOUBLE_EQ(s_->GetSave(ann, "GameSaveData")->playedSeconds, 9);
  EXPECT_FALSE(s_->GetSave(bob, "GameSaveData")) << "saves are per player";
  s = s_->PutSave(ann, "Other", 5, "x", "", 0, 400, written);
  EXPECT_FALSE(written) << "no such version";
  // Version 0 in the answer says that the slot is still empty.
  EXPECT_EQ(s.version, 0);
}

TEST_P(StorageTest, MigrationsApplyOnceWhoeverOpensTheDatabase) {
  // s_ applied them; more servers opening the same database apply nothing.
  auto second = db_->OpenStorage(1);
  // The database is fresh, so its first player gets id 1.
  EXPECT_EQ(Player("Ann"), 1);
  // The second storage finds a row written through s_, so both work on the same tables.
  EXPECT_TRUE(second->FindDevice(DeviceId("Ann")));
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace server_test
