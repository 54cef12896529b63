// VerificationService: the workers that prove submitted times. Each takes the oldest pending
// submission from storage (leased to this server, so several servers share the work and a
// server that dies leaves its jobs to the others once the lease runs out), replays it through
// the verifier and records the verdict with one log line saying `accepted` or `refused` and
// why. The queue lives in the database: a submission acknowledged is never lost with a server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/replay_verifier.h"
#include "server/storage.h"

namespace server {

class VerificationService {
 public:
  struct Options {
    int workers = 1;
    std::string owner = "server";  // this server's name on its leases
    int64_t leaseMs = 120000;      // longer than any replay may take
    std::chrono::milliseconds poll{1000};  // how often idle workers look for others' jobs
  };
  using Clock = std::function<int64_t()>;  // Unix milliseconds

  VerificationService(Storage& storage, ReplayVerifier& verifier, Options options, Clock clock);
  ~VerificationService();
  VerificationService(const VerificationService&) = delete;
  VerificationService& operator=(const VerificationService&) = delete;

  // Takes back this owner's leases (a restart), then starts the workers.
  void Start();
  // Lets each worker finish its replay, then joins them.
  void Stop();
  // A submission was stored: an idle worker takes it now.
  void Wake();
  // The submission once it is no longer pending, or as it stands after `timeout`.
  std::optional<Submission> WaitFor(int64_t id, std::chrono::milliseconds timeout);

 private:
  void Work();

  Storage& storage_;
  ReplayVerifier& verifier_;
  Options options_;
  Clock clock_;
  std::mutex mutex_;
  std::condition_variable wake_;      // workers
  std::condition_variable finished_;  // WaitFor
  uint64_t wakes_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The one log line of a verdict.
std::string VerdictLine(const Submission& s);

}  // namespace server
