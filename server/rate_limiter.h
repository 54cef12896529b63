// RateLimiter: token buckets by key (an address, a player). Each key may spend `burst` at once
// and regains `perSecond`; keys idle long enough to be full again are forgotten, so the table
// stays small whatever the traffic. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimiter {
 public:
  // perSecond <= 0: no limit.
  RateLimiter(double perSecond, double burst);

  // Spends one token of `key` at `nowMs`. False when it has none; then `retryAfterSeconds`
  // says when one is back.
  bool Allow(const std::string& key, int64_t nowMs, double& retryAfterSeconds);
  bool Enabled() const { return perSecond_ > 0; }
  size_t TrackedKeys() const;

 private:
  struct Bucket {
    double tokens;
    int64_t lastMs;
  };
  void Sweep(int64_t nowMs);

  double perSecond_;
  double burst_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  int64_t lastSweepMs_ = 0;
};

}  // namespace server
