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
  void fail(const std::string& key, int64_t nowMs);
  void clear(const std::string& key);

 private:
  void prune(std::deque<int64_t>& times, int64_t nowMs) const;
  int64_t windowMs_;
  uint64_t failuresSinceSweep_ = 0;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<int64_t>> failures_;
};

}  // namespace tesela
