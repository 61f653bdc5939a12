#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tesela::db {
class Database;
}

namespace tesela {

// Counts failures per key (an account, an address) in a sliding window, in the database, so that
// every instance on it counts the same ones. Once a key reaches its limit it is blocked until its
// oldest counted failure leaves the window. Each call commits on its own: a refused request's
// rollback never takes its failure back, so callers must not be inside a transaction.
class RateLimiter {
 public:
  RateLimiter(db::Database& db, int windowSeconds) : db_(db), windowMs_(static_cast<int64_t>(windowSeconds) * 1000) {}

  // Seconds to wait, or nothing when the key may try again.
  std::optional<int> blocked(const std::string& key, int limit, int64_t nowMs);
  // Counts an attempt before it is made, unless the key is blocked (then: seconds to wait).
  // Attempts on one key take turns, so parallel tries never get past the limit.
  std::optional<int> attempt(const std::string& key, int limit, int64_t nowMs);
  void fail(const std::string& key, int64_t nowMs);
  void clear(const std::string& key);

 private:
  void sweep(int64_t nowMs);
  db::Database& db_;
  int64_t windowMs_;
  std::atomic<uint64_t> writesSinceSweep_{0};
};

}  // namespace tesela
