/*
 * Reads and writes agenda rows: calendars, delegations, events with their attendees, reminders and
 * the notices they produce. Each record type has one column map, built once, that both builds its
 * SELECT list and reads rows back, and a FROM clause joining the user names it shows. Attendees
 * live in their own table: they are read by a second query and attached to events by id, and on
 * write they are replaced as a whole. Reminders are replanned from an event's offsets and
 * recipients, then claimed and turned into notices in batches by fireDue.
 */
#include "modules/agenda/store.h"

#include <map>
#include <unordered_map>

#include "core/crypto.h"
#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"

namespace tesela::modules::agenda::store {
namespace {

// The function-local static is built on first use and shared by later calls.
const db::Columns<Calendar>& calendarColumns() {
  static const auto columns = db::Columns<Calendar>()
                                  .add("c.id", &Calendar::id)
                                  .add("c.kind", &Calendar::kind)
                                  .add("c.name", &Calendar::name)
                                  .add("c.color", &Calendar::color)
                                  .add("c.company_id", &Calendar::companyId)
                                  .add("c.owner_user_id", &Calendar::ownerUserId)
                                  .add("ou.display_name", &Calendar::ownerName)
                                  .add("c.is_master", &Calendar::isMaster)
                                  .add("c.created_at", &Calendar::createdAt)
                                  .add("c.updated_at", &Calendar::updatedAt)
                                  .add("c.version", &Calendar::version);
  return columns;
}
// A LEFT JOIN, because shared and company calendars have no owner and so no owner name.
const std::string kCalendarFrom = " FROM calendars c LEFT JOIN users ou ON ou.id = c.owner_user_id";

const db::Columns<Delegation>& delegationColumns() {
  static const auto columns = db::Columns<Delegation>()
                                  .add("d.id", &Delegation::id)
                                  .add("d.calendar_id", &Delegation::calendarId)
                                  .add("d.delegate_user_id", &Delegation::delegateUserId)
                                  .add("du.display_name", &Delegation::delegateName)
                                  .add("d.can_manage", &Delegation::canManage)
                                  .add("d.can_see_private", &Delegation::canSeePrivate)
                                  .add("d.created_at", &Delegation::createdAt)
                                  .add("d.updated_at", &Delegation::updatedAt)
                                  .add("d.revoked_at", &Delegation::revokedAt)
                                  .add("d.version", &Delegation::version)
                                  .add("c.owner_user_id", &Delegation::ownerUserId);
  return columns;
}
// Joining the calendar supplies the owner's id for each delegation.
const std::string kDelegationFrom =
    " FROM calendar_delegations d JOIN users du ON du.id = d.delegate_user_id JOIN calendars c ON c.id = d.calendar_id";

const db::Columns<Event>& eventColumns() {
  static const auto columns = db::Columns<Event>()
                                  .add("e.id", &Event::id)
                                  .add("e.company_id", &Event::companyId)
                                  .add("e.calendar_id", &Event::calendarId)
                                  .add("e.kind", &Event::kind)
                                  .add("e.status", &Event::status)
                                  .add("e.privacy", &Event::privacy)
                                  .add("e.title", &Event::title)
                                  .add("e.description", &Event::description)
                                  .add("e.location", &Event::location)
                                  .add("e.meeting_url", &Event::meetingUrl)
                                  .add("e.travel_origin", &Event::travelOrigin)
                                  .add("e.travel_destination", &Event::travelDestination)
                                  .add("e.travel_mode", &Event::travelMode)
                                  .add("e.starts_at", &Event::startsAt)
                                  .add("e.ends_at", &Event::endsAt)
                                  .add("e.all_day", &Event::allDay)
                                  .add("e.start_date", &Event::startDate)
                                  .add("e.end_date", &Event::endDate)
                                  .add("e.timezone", &Event::timezone)
                                  .add("e.responsible_user_id", &Event::responsibleUserId)
                                  .add("ru.display_name", &Event::responsibleName)
                                  .add("e.organizer_user_id", &Event::organizerUserId)
                                  .add("gu.display_name", &Event::organizerName)
                                  .add("e.on_behalf_of_user_id", &Event::onBehalfOfUserId)
                                  .add("bu.display_name", &Event::onBehalfOfName)
                                  .add("e.project_id", &Event::projectId)
                                  .add("e.related_event_id", &Event::relatedEventId)
                                  .add("e.reminder_offsets", &Event::reminderOffsets)
                                  .add("e.cancelled_at", &Event::cancelledAt)
                                  .add("e.cancel_reason", &Event::cancelReason)
                                  .add("e.deleted_at", &Event::deletedAt)
                                  .add("e.ical_uid", &Event::icalUid)
                                  .add("e.created_at", &Event::createdAt)
                                  .add("e.updated_at", &Event::updatedAt)
                                  .add("e.version", &Event::version)
                                  .add("c.kind", &Event::calendarKind)
                                  .add("c.owner_user_id", &Event::calendarOwner);
  return columns;
}
// The responsible and organiser are inner joins, so an event appears only while both users exist.
// The on-behalf person is optional, hence the LEFT JOIN.
const std::string kEventFrom =
    " FROM calendar_events e JOIN calendars c ON c.id = e.calendar_id JOIN users ru ON ru.id = e.responsible_user_id "
    "JOIN users gu ON gu.id = e.organizer_user_id LEFT JOIN users bu ON bu.id = e.on_behalf_of_user_id";

struct AttendeeRow {
  std::string eventId;
  Attendee a;
};
// The attendee columns in the order readAttendee reads them: event id first, then the attendee's
// own fields.
const std::string kAttendeeSelect =
    "SELECT a.event_id, a.id, a.user_id, a.company_contact_id, a.external_email, a.display_name, a.response, "
    "a.notify FROM calendar_event_attendees a";
AttendeeRow readAttendee(const db::Statement& st) {
  return {st.text(0), Attendee{.id = st.text(1), .userId = st.optionalText(2), .companyContactId = st.optionalText(3),
                               .externalEmail = st.optionalText(4), .displayName = st.text(5),
                               .response = st.text(6), .notify = st.int64(7) != 0}};
}

template <typename Row>
std::vector<Row> readAll(db::Statement& st, const db::Columns<Row>& columns) {
  std::vector<Row> out;
  while (st.step()) out.push_back(columns.read(st));
  return out;
}

// Binds values to the placeholders after position i and returns the last position used, so the
// next bind goes at the returned value + 1.
int bindList(db::Statement& st, int i, const std::vector<std::string>& values) {
  for (const auto& v : values) st.bind(++i, v);
  return i;
}

// Attaches the attendees read by `sql` (already bound in `st`) to their events.
void attach(db::Statement& st, std::vector<Event>& events) {
  // Rows for events not in the list are ignored. Each attendee is appended in the order the query
  // returns it.
  std::map<std::string, Event*> byId;
  for (auto& e : events) byId[e.id] = &e;
  while (st.step()) {
    auto row = readAttendee(st);
    if (auto it = byId.find(row.eventId); it != byId.end()) it->second->attendees.push_back(std::move(row.a));
  }
}

void insertAttendees(db::Connection& conn, const Event& e) {
  auto st = conn.prepare(
      "INSERT INTO calendar_event_attendees (id, event_id, user_id, company_contact_id, display_name, "
      "external_email, response, notify, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // Position starts at 1 and keeps the input order, which readers restore with ORDER BY
  // a.position.
  int64_t position = 0;
  for (const auto& a : e.attendees) {
    st.bindAll(a.id, e.id, a.userId, a.companyContactId, a.displayName, a.externalEmail, a.response, a.notify,
               ++position)
        .run();
    // One prepared statement is reused for every attendee and reset after each row.
    st.reset();
  }
}

}  // namespace

// INSERT ... SELECT makes nothing when the user does not exist or already has a personal calendar.
// The calendar is named after the user's display name.
void ensurePersonal(db::Connection& conn, const std::string& userId, int64_t now) {
  conn.prepare(
          "INSERT INTO calendars (id, kind, name, name_folded, color, owner_user_id, created_at, updated_at) "
          "SELECT ?, 'personal', u.display_name, LOWER(u.display_name), '#475569', u.id, ?, ? FROM users u "
          "WHERE u.id = ? AND NOT EXISTS (SELECT 1 FROM calendars WHERE kind = 'personal' AND owner_user_id = u.id) "
          // Two first requests of the same person at once: the second finds it made.
          "ON CONFLICT DO NOTHING")
      .bindAll(crypto::uuid(), now, now, userId)
      .run();
}

std::optional<Calendar> findCalendar(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare("SELECT " + calendarColumns().list() + kCalendarFrom + " WHERE c.id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return calendarColumns().read(st);
}

std::optional<Calendar> personalOf(db::Connection& conn, const std::string& userId) {
  auto st = conn.prepare("SELECT " + calendarColumns().list() + kCalendarFrom +
                         " WHERE c.kind = 'personal' AND c.owner_user_id = ?");
  st.bind(1, userId);
  if (!st.step()) return std::nullopt;
  return calendarColumns().read(st);
}

std::vector<Calendar> visibleCalendars(db::Connection& conn, const std::string& userId,
                                       const std::vector<std::string>& companies) {
  // Visible: every shared calendar, the company calendars of the given companies, and personal
  // calendars the user owns or holds an active delegation on. Sorted with personal first, then
  // shared, then company, each by name and id.
  auto st = conn.prepare(
      "SELECT " + calendarColumns().list() + kCalendarFrom +
      " WHERE c.kind = 'shared' OR (c.kind = 'company' AND c.company_id IN (" + http::placeholders(companies.size()) +
      ")) OR (c.kind = 'personal' AND (c.owner_user_id = ? OR EXISTS (SELECT 1 FROM calendar_delegations d "
      "WHERE d.calendar_id = c.id AND d.delegate_user_id = ? AND d.revoked_at IS NULL))) "
      "ORDER BY CASE c.kind WHEN 'personal' THEN 0 WHEN 'shared' THEN 1 ELSE 2 END, c.name, c.id");
  // Company ids take the first placeholders, then the user id is bound twice, for owner and
  // delegate.
  const int i = bindList(st, 0, companies);
  st.bind(i + 1, userId).bind(i + 2, userId);
  return readAll(st, calendarColumns());
}

bool nameTaken(db::Connection& conn, const std::string& name, const std::string& exceptId) {
  // Names are compared case-insensitively through name_folded among non-personal calendars;
  // exceptId leaves out the calendar being renamed.
  auto st = conn.prepare("SELECT 1 FROM calendars WHERE kind <> 'personal' AND name_folded = LOWER(?) AND id <> ?");
  st.bindAll(name, exceptId);
  return st.step();
}

void insertCalendar(db::Connection& conn, const Calendar& c, int64_t now) {
  // The name is bound twice, once as it is and once folded into name_folded.
  conn.prepare(
          "INSERT INTO calendars (id, kind, name, name_folded, color, company_id, owner_user_id, is_master, "
          "created_at, updated_at) VALUES (?, ?, ?, LOWER(?), ?, ?, ?, ?, ?, ?)")
      .bindAll(c.id, c.kind, c.name, c.name, c.color, c.companyId, c.ownerUserId, c.isMaster, now, now)
      .run();
}

void updateCalendar(db::Connection& conn, const Calendar& c, int64_t now) {
  // Kind, company and owner never change here; each update bumps version.
  conn.prepare(
          "UPDATE calendars SET name = ?, name_folded = LOWER(?), color = ?, is_master = ?, updated_at = ?, "
          "version = version + 1 WHERE id = ?")
      .bindAll(c.name, c.name, c.color, c.isMaster, now, c.id)
      .run();
}

std::vector<Delegation> delegationsOf(db::Connection& conn, const std::string& calendarId) {
  // Active delegations first, since false sorts before true, then oldest first.
  auto st = conn.prepare("SELECT " + delegationColumns().list() + kDelegationFrom +
                         " WHERE d.calendar_id = ? ORDER BY d.revoked_at IS NOT NULL, d.created_at, d.id");
  st.bind(1, calendarId);
  return readAll(st, delegationColumns());
}

std::vector<Delegation> activeDelegationsTo(db::Connection& conn, const std::string& userId) {
  // Uses the connection's cached statement through a lease instead of preparing it on each call.
  auto lease = conn.cached("SELECT " + delegationColumns().list() + kDelegationFrom +
                           " WHERE d.delegate_user_id = ? AND d.revoked_at IS NULL");
  lease->bind(1, userId);
  return readAll(*lease, delegationColumns());
}

std::optional<Delegation> findDelegation(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare("SELECT " + delegationColumns().list() + kDelegationFrom + " WHERE d.id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return delegationColumns().read(st);
}

void insertDelegation(db::Connection& conn, const Delegation& d, int64_t now) {
  conn.prepare(
          "INSERT INTO calendar_delegations (id, calendar_id, delegate_user_id, can_manage, can_see_private, "
          "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bindAll(d.id, d.calendarId, d.delegateUserId, d.canManage, d.canSeePrivate, now, now)
      .run();
}

void updateDelegation(db::Connection& conn, const std::string& id, bool canManage, bool canSeePrivate, int64_t now) {
  conn.prepare(
          "UPDATE calendar_delegations SET can_manage = ?, can_see_private = ?, updated_at = ?, version = version + 1 "
          "WHERE id = ?")
      .bindAll(canManage, canSeePrivate, now, id)
      .run();
}

void revokeDelegation(db::Connection& conn, const std::string& id, int64_t now) {
  // Revoking keeps the row and stamps revoked_at, so the delegation still shows in delegationsOf.
  conn.prepare(
          "UPDATE calendar_delegations SET revoked_at = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(now, now, id)
      .run();
}

std::optional<Event> findEvent(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare("SELECT " + eventColumns().list() + kEventFrom + " WHERE e.id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  std::vector<Event> one{eventColumns().read(st)};
  // A second query loads the attendees, in their stored position order.
  auto a = conn.prepare(kAttendeeSelect + " WHERE a.event_id = ? ORDER BY a.position");
  a.bind(1, id);
  attach(a, one);
  return std::move(one.front());
}

size_t eachEventIn(db::Connection& conn, const std::vector<std::string>& companies, int64_t from, int64_t to,
                   const std::optional<std::string>& projectId, const std::function<void(const Event&)>& fn) {
  // With no companies there is nothing to read, and no query runs.
  if (companies.empty()) return 0;
  // Overlap is half-open: an event is kept when it starts before to and ends after from. Example:
  // for 10:00–11:00, an event from 9:00 to 10:00 is left out and one from 10:30 to 12:00 is kept.
  const std::string where = " WHERE e.company_id IN (" + http::placeholders(companies.size()) +
                            ") AND e.starts_at < ? AND e.ends_at > ? AND e.deleted_at IS NULL" +
                            (projectId ? " AND e.project_id = ?" : "");
  // Attendees first, by event, so each event is written whole as its row arrives.
  std::unordered_map<std::string, std::vector<Attendee>> attendees;
  auto a = conn.prepare(kAttendeeSelect + " JOIN calendar_events e ON e.id = a.event_id" + where +
                        " ORDER BY a.event_id, a.position");
  // Both queries share the same WHERE, so they are bound the same way: companies, then to, then
  // from, then the project when one is given.
  int i = bindList(a, 0, companies);
  a.bind(i + 1, to).bind(i + 2, from);
  if (projectId) a.bind(i + 3, *projectId);
  // Attendees are gathered by event id before events are read, so each event reaches fn complete.
  // Only the attendee map is held in memory.
  while (a.step()) {
    auto row = readAttendee(a);
    attendees[row.eventId].push_back(std::move(row.a));
  }
  auto st = conn.prepare("SELECT " + eventColumns().list() + kEventFrom + where + " ORDER BY e.starts_at, e.id");
  i = bindList(st, 0, companies);
  st.bind(i + 1, to).bind(i + 2, from);
  if (projectId) st.bind(i + 3, *projectId);
  size_t n = 0;
  while (st.step()) {
    Event e = eventColumns().read(st);
    if (auto it = attendees.find(e.id); it != attendees.end()) e.attendees = std::move(it->second);
    // fn gets each event in start order; the count of events passed to it is returned.
    fn(e);
    ++n;
  }
  return n;
}

std::vector<Event> eventsIn(db::Connection& conn, const std::vector<std::string>& companies, int64_t from, int64_t to) {
  if (companies.empty()) return {};
  const std::string where = " WHERE e.company_id IN (" + http::placeholders(companies.size()) +
                            ") AND e.starts_at < ? AND e.ends_at > ? AND e.deleted_at IS NULL";
  auto st = conn.prepare("SELECT " + eventColumns().list() + kEventFrom + where + " ORDER BY e.starts_at, e.id");
  int i = bindList(st, 0, companies);
  st.bind(i + 1, to).bind(i + 2, from);
  auto events = readAll(st, eventColumns());
  // When no events match, the attendee query is skipped.
  if (events.empty()) return events;
  auto a = conn.prepare(kAttendeeSelect + " JOIN calendar_events e ON e.id = a.event_id" + where +
                        " ORDER BY a.event_id, a.position");
  i = bindList(a, 0, companies);
  a.bind(i + 1, to).bind(i + 2, from);
  attach(a, events);
  return events;
}

std::vector<Event> eventsOfPerson(db::Connection& conn, const std::vector<std::string>& companies,
                                  const std::string& userId, int64_t from, int64_t to) {
  // Reads every event of the companies in the range, attendees included, then keeps the person's
  // own in memory.
  auto all = eventsIn(conn, companies, from, to);
  std::vector<Event> out;
  for (auto& e : all) {
    bool mine = e.responsibleUserId == userId || e.organizerUserId == userId;
    for (const auto& a : e.attendees) mine = mine || a.userId == userId;
    // The person counts as responsible, organiser or internal attendee. Cancelled events are
    // dropped here, and trashed ones by eventsIn.
    if (mine && e.status != "cancelled") out.push_back(std::move(e));
  }
  return out;
}

std::vector<Event> overlapping(db::Connection& conn, const std::string& responsible, int64_t from, int64_t to,
                               const std::optional<std::string>& exceptId) {
  // Overlaps for one responsible across every company, leaving out trashed and cancelled events
  // and the excepted one. Rows come without attendees.
  auto st = conn.prepare("SELECT " + eventColumns().list() + kEventFrom +
                         " WHERE e.responsible_user_id = ? AND e.starts_at < ? AND e.ends_at > ? AND "
                         "e.deleted_at IS NULL AND e.status <> 'cancelled' AND e.id <> ? ORDER BY e.starts_at, e.id");
  st.bindAll(responsible, to, from, exceptId.value_or(""));
  return readAll(st, eventColumns());
}

void insertEvent(db::Connection& conn, const Event& e, int64_t now) {
  // version and the cancellation and deletion columns are not set here; the row starts with the
  // table's defaults.
  conn.prepare(
          "INSERT INTO calendar_events (id, company_id, calendar_id, kind, status, privacy, title, description, "
          "location, meeting_url, travel_origin, travel_destination, travel_mode, starts_at, ends_at, all_day, "
          "start_date, end_date, timezone, responsible_user_id, organizer_user_id, on_behalf_of_user_id, project_id, "
          "related_event_id, reminder_offsets, ical_uid, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(e.id, e.companyId, e.calendarId, e.kind, e.status, e.privacy, e.title, e.description, e.location,
               e.meetingUrl, e.travelOrigin, e.travelDestination, e.travelMode, e.startsAt, e.endsAt, e.allDay,
               e.startDate, e.endDate, e.timezone, e.responsibleUserId, e.organizerUserId, e.onBehalfOfUserId,
               e.projectId, e.relatedEventId, e.reminderOffsets, e.icalUid, now, now)
      .run();
  insertAttendees(conn, e);
}

void updateEvent(db::Connection& conn, const Event& e, int64_t now) {
  // Company, timezone, iCalendar UID, creation time and the cancellation and deletion fields are
  // left as they are.
  conn.prepare(
          "UPDATE calendar_events SET calendar_id = ?, kind = ?, status = ?, privacy = ?, title = ?, description = ?, "
          "location = ?, meeting_url = ?, travel_origin = ?, travel_destination = ?, travel_mode = ?, starts_at = ?, "
          "ends_at = ?, all_day = ?, start_date = ?, end_date = ?, responsible_user_id = ?, organizer_user_id = ?, "
          "on_behalf_of_user_id = ?, project_id = ?, related_event_id = ?, reminder_offsets = ?, updated_at = ?, "
          "version = version + 1 WHERE id = ?")
      .bindAll(e.calendarId, e.kind, e.status, e.privacy, e.title, e.description, e.location, e.meetingUrl,
               e.travelOrigin, e.travelDestination, e.travelMode, e.startsAt, e.endsAt, e.allDay, e.startDate,
               e.endDate, e.responsibleUserId, e.organizerUserId, e.onBehalfOfUserId, e.projectId, e.relatedEventId,
               e.reminderOffsets, now, e.id)
      .run();
  // The old attendee rows are deleted and the new list inserted, so attendee ids are those of the
  // list passed in.
  conn.prepare("DELETE FROM calendar_event_attendees WHERE event_id = ?").bind(1, e.id).run();
  insertAttendees(conn, e);
}

void setCancelled(db::Connection& conn, const std::string& id, std::optional<int64_t> at,
                  const std::optional<std::string>& reason, int64_t now) {
  // A time cancels the event; no time sets it back to confirmed, whatever its status was before it
  // was cancelled.
  conn.prepare(
          "UPDATE calendar_events SET status = ?, cancelled_at = ?, cancel_reason = ?, updated_at = ?, "
          "version = version + 1 WHERE id = ?")
      .bindAll(at ? "cancelled" : "confirmed", at, reason, now, id)
      .run();
}

void setDeleted(db::Connection& conn, const std::string& id, std::optional<int64_t> at, int64_t now) {
  // A time moves the event to the trash; no time restores it.
  conn.prepare("UPDATE calendar_events SET deleted_at = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(at, now, id)
      .run();
}

void setResponse(db::Connection& conn, const std::string& eventId, const std::string& userId,
                 const std::string& response) {
  // Only internal attendees are matched, by user id. When the user is not an attendee, no row
  // changes and no error is raised.
  conn.prepare("UPDATE calendar_event_attendees SET response = ? WHERE event_id = ? AND user_id = ?")
      .bindAll(response, eventId, userId)
      .run();
}

std::vector<Reminder> remindersOf(db::Connection& conn, const std::string& eventId) {
  // Sorted by firing time, then by recipient name and id.
  auto st = conn.prepare(
      "SELECT r.id, r.event_id, r.recipient_user_id, u.display_name, r.status, r.offset_minutes, r.fire_at "
      "FROM calendar_reminders r JOIN users u ON u.id = r.recipient_user_id WHERE r.event_id = ? "
      "ORDER BY r.fire_at, u.display_name, r.id");
  st.bind(1, eventId);
  std::vector<Reminder> out;
  while (st.step())
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.int64(5), st.int64(6)});
  return out;
}

void planReminders(db::Connection& conn, const Event& e, int64_t now) {
  // Scheduled and cancelled reminders are dropped before replanning; sent and failed ones stay as
  // history.
  conn.prepare("DELETE FROM calendar_reminders WHERE event_id = ? AND status IN ('scheduled', 'cancelled')")
      .bind(1, e.id)
      .run();
  // Nothing is planned for trashed, cancelled or already started events.
  if (e.deletedAt || e.status == "cancelled" || e.startsAt <= now) return;
  auto st = conn.prepare(
      "INSERT INTO calendar_reminders (id, event_id, recipient_user_id, offset_minutes, fire_at, status, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, ?, 'scheduled', ?, ?)");
  // One reminder per offset and recipient: 2 offsets and 3 recipients make 6 rows. Example: start
  // 10:00 with offset 30 fires at 09:30. A fire time already past, with the start still ahead, is
  // due on the next run of fireDue.
  for (const auto offset : offsetsOf(e.reminderOffsets))
    for (const auto& who : recipientsOf(e)) {
      st.bindAll(crypto::uuid(), e.id, who, offset, e.startsAt - offset * 60'000, now, now).run();
      st.reset();
    }
}

void cancelReminders(db::Connection& conn, const std::string& eventId, int64_t now) {
  // Only scheduled reminders are marked; sent and failed ones are kept as they are.
  conn.prepare(
          "UPDATE calendar_reminders SET status = 'cancelled', updated_at = ? WHERE event_id = ? AND status = 'scheduled'")
      .bindAll(now, eventId)
      .run();
}

int fireDue(db::Connection& conn, int64_t now) {
  // Takes at most the 200 oldest due reminders per call. The last column counts whether the
  // recipient is still an active member of the event's company.
  auto due = conn.prepare(
      "SELECT r.id, r.recipient_user_id, r.offset_minutes, e.id, e.company_id, e.title, e.starts_at, "
      "(SELECT COUNT(*) FROM memberships m JOIN users u ON u.id = m.user_id WHERE m.user_id = r.recipient_user_id "
      "AND m.company_id = e.company_id AND u.disabled_at IS NULL) "
      "FROM calendar_reminders r JOIN calendar_events e ON e.id = r.event_id "
      "WHERE r.status = 'scheduled' AND r.fire_at <= ? ORDER BY r.fire_at LIMIT 200");
  due.bind(1, now);
  struct Due {
    std::string id, user, eventId, company, title;
    int64_t offset, startsAt;
    bool member;
  };
  std::vector<Due> list;
  while (due.step())
    list.push_back({due.text(0), due.text(1), due.text(3), due.text(4), due.text(5), due.int64(2), due.int64(6),
                    due.int64(7) > 0});
  // All due rows are read and the statement reset before any update runs on the same connection.
  due.reset();
  int sent = 0;
  for (const auto& d : list) {
    // Claimed by its status first, so two instances never send the same reminder twice.
    conn.prepare("UPDATE calendar_reminders SET status = ?, updated_at = ? WHERE id = ? AND status = 'scheduled'")
        .bindAll(d.member ? "sent" : "failed", now, d.id)
        .run();
    // A count other than 1 means another run already claimed this reminder. A recipient who is no
    // longer a member gets failed and no notice.
    if (conn.changes() != 1 || !d.member) continue;
    conn.prepare(
            "INSERT INTO calendar_notices (id, user_id, company_id, event_id, reminder_id, title, body, href, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(crypto::uuid(), d.user, d.company, d.eventId, d.id, "Recordatorio: " + d.title,
                 "Empieza " + std::string(d.offset >= 1440 ? "mañana" : "pronto") + ".",
                 "/agenda/eventos/" + d.eventId, now)
        .run();
    ++sent;
  }
  return sent;
}

std::vector<Person> people(db::Connection& conn, const std::vector<std::string>& companies) {
  if (companies.empty()) return {};
  // Active members of any of the companies, one row each. The flag is true when the user holds
  // calendar:read in at least one of them, as MAX over the joined rows.
  auto st = conn.prepare(
      "SELECT u.id, u.display_name, MAX(CASE WHEN p.permission IS NULL THEN 0 ELSE 1 END) FROM memberships m "
      "JOIN users u ON u.id = m.user_id LEFT JOIN membership_permissions p ON p.user_id = m.user_id AND "
      "p.company_id = m.company_id AND p.permission = 'calendar:read' WHERE m.company_id IN (" +
      http::placeholders(companies.size()) + ") AND u.disabled_at IS NULL GROUP BY u.id, u.display_name "
      "ORDER BY u.display_name, u.id");
  bindList(st, 0, companies);
  std::vector<Person> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.int64(2) != 0});
  return out;
}

bool readsCalendar(db::Connection& conn, const std::string& userId, const std::string& companyId) {
  // The permission is checked per company: holding it elsewhere does not count.
  auto st = conn.prepare(
      "SELECT 1 FROM membership_permissions WHERE user_id = ? AND company_id = ? AND permission = 'calendar:read'");
  st.bindAll(userId, companyId);
  return st.step();
}

std::optional<std::string> contactName(db::Connection& conn, const std::string& companyContactId,
                                       const std::string& companyId) {
  auto st = conn.prepare(
      "SELECT COALESCE(TRIM(c.first_name || ' ' || COALESCE(c.last_name, '')), o.trade_name, o.legal_name) "
      "FROM crm_company_contacts cc LEFT JOIN crm_contacts c ON c.id = cc.contact_id "
      "LEFT JOIN crm_organizations o ON o.id = cc.organization_id "
      "WHERE cc.id = ? AND cc.company_id = ? AND cc.deleted_at IS NULL");
  st.bindAll(companyContactId, companyId);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

std::optional<std::string> userName(db::Connection& conn, const std::string& userId) {
  // Reads the display name by id, whether or not the user is disabled.
  auto st = conn.prepare("SELECT display_name FROM users WHERE id = ?");
  st.bind(1, userId);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

}  // namespace tesela::modules::agenda::store
