/*
 * Records failures as rows in rate_limit_attempts and serialises counting per key through a row in
 * rate_limit_keys. blocked only reads. attempt locks, checks and records inside one retried
 * ReadCommitted transaction. fail records afterwards, and clear forgets a key. Writes feed sweep,
 * which purges old rows.
 */
#include "core/rate_limit.h"

#include <vector>

#include "db/database.h"

namespace tesela {
namespace {

std::optional<int> waitFor(db::Connection& conn, const std::string& key, int limit, int64_t nowMs, int64_t windowMs) {
  // Loads the key's attempt times inside the window, oldest first.
  auto st = conn.prepare("SELECT at FROM rate_limit_attempts WHERE key = ? AND at > ? ORDER BY at");
  st.bindAll(key, nowMs - windowMs);
  std::vector<int64_t> times;
  while (st.step()) times.push_back(st.int64(0));
  if (static_cast<int>(times.size()) < limit) return std::nullopt;
  // The window must lose enough failures to fall back under the limit.
  const int64_t until = times[times.size() - static_cast<size_t>(limit)] + windowMs;
  // Rounds up to whole seconds.
  const int64_t wait = (until - nowMs + 999) / 1000;
  // Never answers 0, so a blocked key always gets a positive wait.
  return static_cast<int>(wait < 1 ? 1 : wait);
}

}  // namespace

std::optional<int> RateLimiter::blocked(const std::string& key, int limit, int64_t nowMs) {
  return waitFor(db_.connection(), key, limit, nowMs, windowMs_);
}

std::optional<int> RateLimiter::attempt(const std::string& key, int limit, int64_t nowMs) {
  auto& conn = db_.connection();
  auto wait = conn.retrying(
      [&] {
        // Locks the key's row first: the next attempt on it waits here and then sees this one.
        conn.prepare(
                "INSERT INTO rate_limit_keys (key, touched_at) VALUES (?, ?) "
                "ON CONFLICT (key) DO UPDATE SET touched_at = excluded.touched_at")
            .bindAll(key, nowMs)
            .run();
        // Counts only after the key row is locked, so a concurrent attempt on the same key sees
        // this one's row.
        auto wait = waitFor(conn, key, limit, nowMs, windowMs_);
        if (!wait) conn.prepare("INSERT INTO rate_limit_attempts (key, at) VALUES (?, ?)").bindAll(key, nowMs).run();
        return wait;
      },
      db::Isolation::ReadCommitted);
  // Sweeps only when a row was written.
  if (!wait) sweep(nowMs);
  return wait;
}

void RateLimiter::fail(const std::string& key, int64_t nowMs) {
  db_.connection().prepare("INSERT INTO rate_limit_attempts (key, at) VALUES (?, ?)").bindAll(key, nowMs).run();
  sweep(nowMs);
}

void RateLimiter::clear(const std::string& key) {
  auto& conn = db_.connection();
  conn.prepare("DELETE FROM rate_limit_attempts WHERE key = ?").bind(1, key).run();
}

// Failures for made-up accounts would otherwise pile up forever.
void RateLimiter::sweep(int64_t nowMs) {
  // Counts writes across threads and purges only on every 1024th.
  if (++writesSinceSweep_ % 1024 != 0) return;
  auto& conn = db_.connection();
  conn.prepare("DELETE FROM rate_limit_attempts WHERE at <= ?").bind(1, nowMs - windowMs_).run();
  // Keys untouched within the window lose their lock row too; the upsert recreates it on the next
  // attempt.
  conn.prepare("DELETE FROM rate_limit_keys WHERE touched_at <= ?").bind(1, nowMs - windowMs_).run();
}

}  // namespace tesela
