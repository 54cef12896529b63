/*
 * Proves submitted scores on background threads: each worker claims a pending submission from
 * storage, replays it through the verifier and writes the verdict back. Storage holds the queue,
 * so the mutex guards the stop flag and the wake counter, and no storage call or replay runs while
 * it is held. Wake bumps the counter to send an idle worker round its loop; WaitFor sleeps until a
 * verdict may have landed and reads storage again. No submission is verified before Start, and
 * Stop, which the destructor also calls, joins the threads.
 */
#include "server/verification_service.h"

#include <fmt/format.h>

#include "engine/log.h"

namespace server {

std::string VerdictLine(const Submission& s) {
  std::string line = fmt::format("submission {} (player {}, board {}, claims {} ms): {}", s.id,
                                 s.playerId, s.board, s.claimedScore, ToString(s.status));
  if (s.status == SubmissionStatus::Refused) line += ": " + s.reason;
  return line;
}

VerificationService::VerificationService(Storage& storage, ReplayVerifier& verifier,
                                         Options options, Clock clock)
    : storage_(storage), verifier_(verifier), options_(std::move(options)), clock_(std::move(clock)) {}

VerificationService::~VerificationService() { Stop(); }

void VerificationService::Start() {
  if (const int64_t released = storage_.ReleaseLeases(options_.owner); released > 0)
    Log::Info("rockfall-server: took up {} submission(s) left unverified by the last run",
              released);
  // Cleared before the threads exist, because a worker that finds the flag set returns at once.
  stopping_ = false;
  // At least one worker runs, even with `workers` at 0 or below.
  for (int i = 0; i < std::max(1, options_.workers); ++i) threads_.emplace_back([this] { Work(); });
}

void VerificationService::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The flag was set under the mutex, so a worker cannot test it, miss the change and then sleep
  // through this call.
  wake_.notify_all();
  finished_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void VerificationService::Wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  wake_.notify_one();
}

std::optional<Submission> VerificationService::WaitFor(int64_t id,
                                                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Storage is read before the deadline is checked, so a zero timeout still gives the current
    // state. An unknown id returns empty at once.
    std::optional<Submission> s = storage_.GetSubmission(id);
    if (!s || s->status != SubmissionStatus::Pending) return s;
    std::unique_lock lock(mutex_);
    if (stopping_ || std::chrono::steady_clock::now() >= deadline) return s;
    // Verdicts from other servers show up at the next look.
    finished_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                      options_.poll));
  }
}

void VerificationService::Work() {
  for (;;) {
    uint64_t seen = 0;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // Noted before the claim: if the count goes from 4 to 5 while the claim finds nothing, the
      // wait below sees 5 != 4 and does not sleep.
      seen = wakes_;
    }
    std::optional<VerificationJob> job;
    try {
      job = storage_.ClaimPending(options_.owner, clock_(), options_.leaseMs);
    } catch (const std::exception& e) {
      Log::Error("rockfall-server: cannot take a submission to verify: {}", e.what());
    }
    // A failed claim also lands here, so storage errors are retried after a pause rather than in a
    // tight loop.
    if (!job) {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, options_.poll, [&] { return stopping_ || wakes_ != seen; });
      continue;
    }
    const VerifyVerdict v = verifier_.Verify({job->recording, job->claimedScore});
    try {
      // A negative score means the replay proved none; 0 is stored as a real value.
      const std::optional<int64_t> proved =
          v.provedScore >= 0 ? std::optional<int64_t>(v.provedScore) : std::nullopt;
      storage_.FinishSubmission(job->submissionId, v.accepted, proved, v.reason, clock_());
      if (std::optional<Submission> s = storage_.GetSubmission(job->submissionId))
        Log::Info("rockfall-server: {} (replayed {} frames in {:.2f} s)", VerdictLine(*s),
                  v.frames, v.seconds);
    } catch (const std::exception& e) {
      // The lease runs out and a worker tries again.
      Log::Error("rockfall-server: cannot record the verdict of submission {}: {}",
                 job->submissionId, e.what());
    }
    finished_.notify_all();
  }
}

}  // namespace server
