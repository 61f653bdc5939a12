#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modules/agenda/rules.h"

namespace tesela::db {
class Connection;
}

// Every SQL statement of the agenda.
namespace tesela::modules::agenda::store {

// ---- Calendars
// The person's personal calendar, made the first time it is needed.
void ensurePersonal(db::Connection& conn, const std::string& userId, int64_t now);
std::optional<Calendar> findCalendar(db::Connection& conn, const std::string& id);
std::optional<Calendar> personalOf(db::Connection& conn, const std::string& userId);
// Shared calendars, company calendars of `companies`, the person's own and those delegated to them.
std::vector<Calendar> visibleCalendars(db::Connection& conn, const std::string& userId,
                                       const std::vector<std::string>& companies);
// Whether a shared or company calendar other than `exceptId` has this name (case aside).
bool nameTaken(db::Connection& conn, const std::string& name, const std::string& exceptId);
void insertCalendar(db::Connection& conn, const Calendar& c, int64_t now);
void updateCalendar(db::Connection& conn, const Calendar& c, int64_t now);

// ---- Delegations
std::vector<Delegation> delegationsOf(db::Connection& conn, const std::string& calendarId);
std::vector<Delegation> activeDelegationsTo(db::Connection& conn, const std::string& userId);
std::optional<Delegation> findDelegation(db::Connection& conn, const std::string& id);
void insertDelegation(db::Connection& conn, const Delegation& d, int64_t now);
void updateDelegation(db::Connection& conn, const std::string& id, bool canManage, bool canSeePrivate, int64_t now);
void revokeDelegation(db::Connection& conn, const std::string& id, int64_t now);

// ---- Events
std::optional<Event> findEvent(db::Connection& conn, const std::string& id);
// Hands each not trashed event of `companies` that overlaps [from, to) to `fn`, by start, without
// holding them all (a 62-day range may have thousands); answers how many. `projectId` keeps those
// linked to one project.
size_t eachEventIn(db::Connection& conn, const std::vector<std::string>& companies, int64_t from, int64_t to,
                   const std::optional<std::string>& projectId, const std::function<void(const Event&)>& fn);
// Not trashed events of `companies` that overlap [from, to), by start.
std::vector<Event> eventsIn(db::Connection& conn, const std::vector<std::string>& companies, int64_t from, int64_t to);
// The person's events of [from, to) as responsible, organiser or internal attendee.
std::vector<Event> eventsOfPerson(db::Connection& conn, const std::vector<std::string>& companies,
                                  const std::string& userId, int64_t from, int64_t to);
// The responsible's confirmed or tentative events overlapping [from, to), in any company.
std::vector<Event> overlapping(db::Connection& conn, const std::string& responsible, int64_t from, int64_t to,
                               const std::optional<std::string>& exceptId);
void insertEvent(db::Connection& conn, const Event& e, int64_t now);
void updateEvent(db::Connection& conn, const Event& e, int64_t now);
void setCancelled(db::Connection& conn, const std::string& id, std::optional<int64_t> at,
                  const std::optional<std::string>& reason, int64_t now);
void setDeleted(db::Connection& conn, const std::string& id, std::optional<int64_t> at, int64_t now);
void setResponse(db::Connection& conn, const std::string& eventId, const std::string& userId, const std::string& response);

// ---- Reminders
std::vector<Reminder> remindersOf(db::Connection& conn, const std::string& eventId);
// Drops the event's scheduled reminders and plans new ones for those of its start still ahead.
void planReminders(db::Connection& conn, const Event& e, int64_t now);
void cancelReminders(db::Connection& conn, const std::string& eventId, int64_t now);
// Sends the due reminders as notices; answers how many were sent.
int fireDue(db::Connection& conn, int64_t now);

// ---- People
struct Person {
  std::string id, displayName;
  bool canReadCalendar = false;
};
std::vector<Person> people(db::Connection& conn, const std::vector<std::string>& companies);
// Whether the person belongs to the company and may read calendars there.
bool readsCalendar(db::Connection& conn, const std::string& userId, const std::string& companyId);
std::optional<std::string> contactName(db::Connection& conn, const std::string& companyContactId,
                                       const std::string& companyId);
std::optional<std::string> userName(db::Connection& conn, const std::string& userId);

}  // namespace tesela::modules::agenda::store
