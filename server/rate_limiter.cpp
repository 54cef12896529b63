#include "server/rate_limiter.h"

#include <algorithm>

namespace server {

RateLimiter::RateLimiter(double perSecond, double burst)
    : perSecond_(perSecond), burst_(std::max(burst, 1.0)) {}

bool RateLimiter::Allow(const std::string& key, int64_t nowMs, double& retryAfterSeconds) {
  retryAfterSeconds = 0;
  if (perSecond_ <= 0) return true;
  std::lock_guard lock(mutex_);
  Sweep(nowMs);
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, nowMs});
  Bucket& b = it->second;
  if (!fresh) {
    const double elapsed = static_cast<double>(std::max<int64_t>(0, nowMs - b.lastMs)) / 1000.0;
    b.tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
    b.lastMs = nowMs;
  }
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  retryAfterSeconds = (1 - b.tokens) / perSecond_;
  return false;
}

size_t RateLimiter::TrackedKeys() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

void RateLimiter::Sweep(int64_t nowMs) {
  // A bucket refills completely in burst / perSecond seconds; after that it is a fresh one.
  const auto fullAfterMs = static_cast<int64_t>(burst_ / perSecond_ * 1000.0) + 1;
  if (nowMs - lastSweepMs_ < std::max<int64_t>(fullAfterMs, 1000)) return;
  lastSweepMs_ = nowMs;
  std::erase_if(buckets_, [&](const auto& kv) { return nowMs - kv.second.lastMs >= fullAfterMs; });
}

}  // namespace server
