#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tesela {

// Counts failures per key (an account, an address) in a sliding window. Once a key reaches its
// limit it is blocked until its oldest counted failure leaves the window.
class RateLimiter {
 public:
  RateLimiter(int windowSeconds) : windowMs_(static_cast<int64_t>(windowSeconds) * 1000) {}

  // Seconds to wait, or nothing when the key may try again.
  std::optional<int> blocked(const std::string& key, int limit, int64_t nowMs);
  // Counts one attempt when the key may still try, in the same step as the check, so that
  // parallel attempts cannot all pass before the first failure is counted. A success clears the
  // key. Seconds to wait when the key is blocked (and nothing is counted).
  std::optional<int> attempt(const std::string& key, int limit, int64_t nowMs);
  void fail(const std::string& key, int64_t nowMs);
  void clear(const std::string& key);

 private:
  void prune(std::deque<int64_t>& times, int64_t nowMs) const;
  std::optional<int> blockedLocked(const std::string& key, int limit, int64_t nowMs);
  void countLocked(const std::string& key, int64_t nowMs);
  int64_t windowMs_;
  uint64_t failuresSinceSweep_ = 0;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<int64_t>> failures_;
};

}  // namespace tesela
