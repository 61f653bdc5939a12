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

// Agenda: calendars (personal, shared, of a company), delegations of a personal calendar, events
// read by range with the privacy projection, overlap warnings and reminders.
namespace tesela::modules::agenda {

std::vector<http::Operation> operations(App& app);

// ---- My Day
struct DayEvent {
  std::string id, companyId, kind, status;
  std::optional<std::string> title, location;  // absent when masked
  int64_t startsAt = 0, endsAt = 0;
  bool allDay = false, masked = false;
};
// The person's events touching the Mexico City `day` (days since the epoch) in `companies`, as
// responsible, organiser or internal attendee; cancelled and trashed ones left out.
std::vector<DayEvent> dayEvents(db::Connection& conn, const std::string& userId,
                                const std::vector<std::string>& companies, int64_t day);

// ---- Reminders
// Sends every reminder due at `nowMs` as an in-platform notice; answers how many. Safe to run from
// several instances at once.
int fireDueReminders(db::Connection& conn, int64_t nowMs);

// Personal calendars, the office calendar, one per company, a week of events and direction's
// agenda delegated to the assistant.
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::agenda
