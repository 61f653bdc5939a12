#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// The direct channel: private two-person channels, their conversation, their shared pending items
// with comments, reminders and reviews, and one live event stream per window that replays what a
// reader missed.
namespace tesela::modules::channel {

std::vector<http::Operation> operations(App& app);

// An open item of the person's channels that is theirs to look at on a day: it waits on them, or
// they are responsible for it and it is due on or before that day.
struct DayItem {
  std::string id, channelId, title, status, level;
  int64_t number = 0;
  std::optional<std::string> companyId;
  std::optional<int64_t> dueAt, waitingSince;
  bool dueAllDay = false, overdue = false, waitingOnMe = false;
};
// Those of General and of `companies`, for the Mexico City `day` (days since 1970-01-01).
std::vector<DayItem> dayItems(db::Connection& conn, const std::string& userId,
                              const std::vector<std::string>& companies, int64_t day, int64_t nowMs);

// The direction and assistance channel with weeks of conversation, and one between direction and
// another person.
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::channel
