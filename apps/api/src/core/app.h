#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/rate_limit.h"
#include "core/settings.h"
#include "http/stream.h"

namespace tesela::db {
class Database;
}

namespace tesela {

// What every module reaches: settings, the database, the clock and the failure counters.
struct App {
  App(const Settings& s, db::Database& d, Clock& c)
      : settings(s), db(d), clock(c), limiter(d, s.rateLimitWindowSeconds) {}
  Settings settings;
  db::Database& db;
  Clock& clock;
  RateLimiter limiter;
  // Open event streams: modules publish to them; a session's end and the server's stop close them.
  http::Streams streams;
  // Browser origins that may call the API and use passkeys: the configured ones and the
  // server's own (set once the port is known).
  std::vector<std::string> webOrigins;
  bool isWebOrigin(const std::string& origin) const {
    for (const auto& o : webOrigins)
      if (o == origin) return true;
    return false;
  }
};

constexpr const char* kDesktopOrigin = "tesela://app";

}  // namespace tesela
