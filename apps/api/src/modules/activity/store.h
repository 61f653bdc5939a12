#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/activity/module.h"

namespace tesela::modules::activity::store {

struct Entry {
  std::string id;
  int64_t at = 0, seq = 0;
  std::optional<std::string> actorId, actorName;
  std::string action, summary;
};

// Where a page starts: after the entry at `at` with `seq`.
struct Position {
  int64_t at = 0, seq = 0;
};

void insert(db::Connection& conn, const Subject& subject, int64_t at, const std::string& actorId,
            const std::string& action, const std::string& summary);
// Up to limit + 1 entries, newest first.
std::vector<Entry> page(db::Connection& conn, const std::string& entityType, const std::string& entityId,
                        const std::optional<Position>& after, int limit);

}  // namespace tesela::modules::activity::store
