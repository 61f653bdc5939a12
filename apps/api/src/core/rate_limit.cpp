#include "core/rate_limit.h"

#include <iterator>

namespace tesela {

void RateLimiter::prune(std::deque<int64_t>& times, int64_t nowMs) const {
  while (!times.empty() && times.front() <= nowMs - windowMs_) times.pop_front();
}

std::optional<int> RateLimiter::blocked(const std::string& key, int limit, int64_t nowMs) {
  std::lock_guard lock(mutex_);
  return blockedLocked(key, limit, nowMs);
}

std::optional<int> RateLimiter::attempt(const std::string& key, int limit, int64_t nowMs) {
  std::lock_guard lock(mutex_);
  if (auto wait = blockedLocked(key, limit, nowMs)) return wait;
  countLocked(key, nowMs);
  return std::nullopt;
}

std::optional<int> RateLimiter::blockedLocked(const std::string& key, int limit, int64_t nowMs) {
  auto it = failures_.find(key);
  if (it == failures_.end()) return std::nullopt;
  prune(it->second, nowMs);
  if (it->second.empty()) {
    failures_.erase(it);
    return std::nullopt;
  }
  if (static_cast<int>(it->second.size()) < limit) return std::nullopt;
  // The window must lose enough failures to fall back under the limit.
  int64_t until = it->second[it->second.size() - static_cast<size_t>(limit)] + windowMs_;
  int64_t wait = (until - nowMs + 999) / 1000;
  return static_cast<int>(wait < 1 ? 1 : wait);
}

void RateLimiter::fail(const std::string& key, int64_t nowMs) {
  std::lock_guard lock(mutex_);
  countLocked(key, nowMs);
}

void RateLimiter::countLocked(const std::string& key, int64_t nowMs) {
  // Failures for made-up accounts would otherwise pile up keys forever.
  if (++failuresSinceSweep_ >= 4096) {
    failuresSinceSweep_ = 0;
    for (auto it = failures_.begin(); it != failures_.end();) {
      prune(it->second, nowMs);
      it = it->second.empty() ? failures_.erase(it) : std::next(it);
    }
  }
  auto& times = failures_[key];
  prune(times, nowMs);
  times.push_back(nowMs);
  if (times.size() > 1000) times.pop_front();
}

void RateLimiter::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  failures_.erase(key);
}

}  // namespace tesela
