/*
 * Saves agenda events. The create and update handlers read the body, settle the company, check the
 * permission and the target calendar, then call compose. compose builds the event to store, checks
 * each reference against the event's company and reports every problem in one validation failure.
 * After writing the row and its attendees, each handler replans reminders, records an audit entry
 * and replies with the event re-read from the database plus overlap warnings for its responsible.
 * conflicts runs only the overlap check, without saving.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/agenda/handlers.h"
#include "modules/agenda/store.h"
#include "modules/agenda/texts.h"
#include "modules/agenda/wire.h"

namespace tesela::modules::agenda::handlers {

using http::Context;
using nlohmann::json;

namespace {

// Overlaps of the responsible's other events; what the person may not see of them stays hidden,
// the title included.
json warningsFor(App& app, const Viewer& v, const std::string& responsible, int64_t from, int64_t to,
                 const std::optional<std::string>& exceptId) {
  json out = json::array();
  // Rows from store::overlapping come without attendees, so seesDetails decides from the
  // responsible, organiser, on-behalf person, calendar owner and delegation alone.
  for (const auto& other : store::overlapping(app.db.connection(), responsible, from, to, exceptId))
    out.push_back(wire::warning(other, v.in(v.readable, other.companyId) && seesDetails(v, other)));
  return out;
}

// The calendar the event goes to, which the person must be able to write on.
Calendar writableCalendar(App& app, const Viewer& v, const std::string& id, const std::string& company,
                          const std::optional<std::string>& currentId) {
  const auto c = store::findCalendar(app.db.connection(), id);
  // A calendar is visible when it is shared, is a company calendar of a company the person reads,
  // is their own personal calendar, or is one they hold an active delegation on.
  const bool visible = c && (c->kind == "shared" || (c->kind == "company" && v.in(v.readable, c->companyId)) ||
                             c->ownerUserId == v.userId || v.delegationOf(c->id));
  // An invisible calendar gets the same answer as an unknown id.
  if (!visible) http::failValidation({{"calendarId", texts::kCalendarUnknown}});
  // Only company calendars are tied to a company; shared and personal calendars take events of any
  // company.
  if (c->kind == "company" && c->companyId != company)
    http::failValidation({{"calendarId", texts::kCalendarOtherCompany}});
  // Without write access, the only calendar that passes is the event's current one. On update an
  // event can stay where it is; on create currentId is empty, so write access is required.
  if (!accessOf(v, *c).canWrite && currentId != c->id) http::failValidation({{"calendarId", texts::kCalendarUnknown}});
  return *c;
}

// The event as the body describes it, with every reference checked against the event's company.
Event compose(App& app, const Context&, const Viewer& v, const wire::EventInput& in, const Calendar& cal,
              const std::string& company, const Event* before) {
  auto& conn = app.db.connection();
  // On update, starting from the stored event keeps the fields the body does not carry, such as
  // id, icalUid, cancellation data and version.
  Event e = before ? *before : Event{};
  e.companyId = company;
  e.calendarId = cal.id, e.calendarKind = cal.kind, e.calendarOwner = cal.ownerUserId;
  e.kind = in.kind, e.title = in.title, e.privacy = in.privacy;
  // A cancelled event stays cancelled whatever status the body sends.
  e.status = before && before->status == "cancelled" ? "cancelled" : in.status;
  e.description = in.description, e.location = in.location, e.meetingUrl = in.meetingUrl;
  e.travelOrigin = in.travelOrigin, e.travelDestination = in.travelDestination, e.travelMode = in.travelMode;
  e.relatedEventId = in.relatedEventId, e.projectId = in.projectId;
  e.allDay = in.allDay, e.startsAt = in.startsAt, e.endsAt = in.endsAt, e.startDate = in.startDate,
  e.endDate = in.endDate;
  e.responsibleUserId = in.responsibleUserId;
  e.reminderOffsets = offsetsText(in.offsets);
  // Registered on someone's behalf: the owner of the personal calendar, by whoever wrote it.
  const bool othersAgenda = cal.kind == "personal" && cal.ownerUserId != v.userId;
  // The organiser is set on create. On update it changes only when someone writes on another
  // person's personal calendar; the writer then becomes the organiser.
  if (!before || othersAgenda) e.organizerUserId = v.userId;
  // Example: the assistant saves on the director's personal calendar, so the organiser is the
  // assistant and onBehalfOf is the director. On one's own personal calendar, or on a shared or
  // company calendar, it is empty.
  e.onBehalfOfUserId = cal.kind == "personal" && cal.ownerUserId != e.organizerUserId ? cal.ownerUserId : std::nullopt;

  // Problems are collected instead of failing at the first one, so a single reply lists every bad
  // field.
  std::vector<http::Issue> issues;
  if (!store::readsCalendar(conn, e.responsibleUserId, company))
    issues.push_back({"responsibleUserId", texts::kResponsibleUnknown});
  // Checked only when the event becomes private, so an event that is already private can be edited
  // by whoever may edit it.
  if (e.privacy == "private" && !(before && before->privacy == "private") &&
      !mayMarkPrivate(v, cal, e.responsibleUserId, accessOf(v, cal)))
    issues.push_back({"privacy", texts::kPrivacyNotAllowed});
  if (e.relatedEventId) {
    const auto related = store::findEvent(conn, *e.relatedEventId);
    // The related event must exist, belong to the same company, not be trashed and not be the
    // event itself.
    if (!related || related->companyId != company || related->deletedAt || related->id == e.id)
      issues.push_back({"relatedEventId", texts::kRelatedUnknown});
  }
  // Attendees are rebuilt from the body on every save, each with a fresh id.
  e.attendees.clear();
  for (size_t i = 0; i < in.attendees.size(); ++i) {
    const auto& a = in.attendees[i];
    const std::string path = "attendees." + std::to_string(i);
    Attendee out{.id = crypto::uuid(), .userId = a.userId, .companyContactId = a.companyContactId, .notify = a.notify};
    if (a.userId) {
      // An internal attendee must hold calendar read in the event's company; otherwise no name is
      // looked up and the issue is recorded.
      const auto name = store::readsCalendar(conn, *a.userId, company) ? store::userName(conn, *a.userId) : std::nullopt;
      if (!name) issues.push_back({path + ".userId", texts::kAttendeeUnknown});
      out.displayName = name.value_or("");
      // The responsible listed as an attendee is accepted automatically.
      if (*a.userId == e.responsibleUserId) out.response = "accepted";
    } else if (a.companyContactId) {
      const auto name = store::contactName(conn, *a.companyContactId, company);
      if (!name) issues.push_back({path + ".companyContactId", texts::kContactUnknown});
      // Contacts and external guests are never notified, whatever the body says.
      out.displayName = name.value_or(""), out.notify = false;
    } else {
      out.displayName = *a.name, out.externalEmail = a.email, out.notify = false;
    }
    // An answer already given stays with the same person.
    if (before)
      for (const auto& old : before->attendees)
        if ((old.userId && old.userId == out.userId) || (old.companyContactId && old.companyContactId == out.companyContactId))
          out.response = old.response;
    // Before this check, an answer found in the stored attendees has already replaced the
    // automatic acceptance. External guests match neither by user nor by contact, so they restart
    // at needs_action and are never dropped as repeats. A later entry for the same user or contact
    // is dropped, while issue paths still use the body's indexes.
    const bool repeated = std::any_of(e.attendees.begin(), e.attendees.end(), [&](const Attendee& x) {
      return (x.userId && x.userId == out.userId) || (x.companyContactId && x.companyContactId == out.companyContactId);
    });
    if (!repeated) e.attendees.push_back(std::move(out));
  }
  // All collected problems are reported together, and nothing has been written yet.
  if (!issues.empty()) http::failValidation(issues);
  return e;
}

}  // namespace

// POST: the company comes from the request context when it has one, otherwise from the body.
void createEvent(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = wire::readEvent(ctx, false);
  const auto company = ctx.companyId ? std::optional(*ctx.companyId) : in.companyId;
  if (!company) http::failValidation({{"companyId", texts::kRequired}});
  // When both the context and the body name a company, they must agree.
  if (ctx.companyId && in.companyId && in.companyId != ctx.companyId)
    http::failValidation({{"companyId", texts::kCompanyUnknown}});
  // The permission is checked in the resolved company before the viewer is loaded or any calendar
  // is looked up.
  http::requirePermission(ctx, *company, kCreate);
  const auto v = viewerOf(app, ctx);
  const auto cal = writableCalendar(app, v, in.calendarId, *company, std::nullopt);
  auto e = compose(app, ctx, v, in, cal, *company, nullptr);
  // The id is assigned only after compose, so during compose e.id is still empty.
  e.id = crypto::uuid();
  // The iCalendar UID is derived from the event id.
  e.icalUid = e.id + "@tesela";
  store::insertEvent(conn, e, ctx.now);
  // Reminders are planned from the stored offsets and recipients right after the insert.
  store::planReminders(conn, e, ctx.now);
  http::audit(conn, ctx, "calendar.event.create", *company, e.id);
  // The new event's own id is excluded, so it does not warn against itself.
  const auto warnings = warningsFor(app, v, e.responsibleUserId, e.startsAt, e.endsAt, e.id);
  // The reply re-reads the event, so joined names and defaults come from the database.
  ctx.reply(201, eventJson(app, ctx, v, *store::findEvent(conn, e.id), &warnings));
}

// PATCH: the event's company is fixed and taken from the stored event.
void updateEvent(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto before = loadEvent(app, ctx, wire::pathId(ctx));
  const auto in = wire::readEvent(ctx, true);
  http::requirePermission(ctx, before.companyId, kCreate);
  const auto v = viewerOf(app, ctx);
  // The version from the body must match the stored one; the callback gives the current event's
  // JSON for the mismatch answer.
  http::checkVersion(in.version, before.version, [&] { return eventJson(app, ctx, v, before); });
  // A trashed event cannot be edited until it is restored.
  if (before.deletedAt) http::fail(texts::kTrashed);
  if (!permissionsFor(v, before).canEdit) http::failForbidden();
  // A body naming another company is rejected; leaving the company out is allowed.
  if (in.companyId && in.companyId != before.companyId)
    http::failValidation({{"companyId", "La empresa de un evento no cambia."}});
  // Passing the current calendar id lets the event stay on a calendar the editor cannot write on.
  const auto cal = writableCalendar(app, v, in.calendarId, before.companyId, before.calendarId);
  // compose receives the stored event, so earlier attendee answers, the organiser and the
  // cancelled status carry over.
  auto e = compose(app, ctx, v, in, cal, before.companyId, &before);
  // The attendee rows are replaced as a whole with the rebuilt list.
  store::updateEvent(conn, e, ctx.now);
  store::planReminders(conn, e, ctx.now);
  http::audit(conn, ctx, "calendar.event.update", e.companyId, e.id);
  const auto warnings = warningsFor(app, v, e.responsibleUserId, e.startsAt, e.endsAt, e.id);
  ctx.reply(200, eventJson(app, ctx, v, *store::findEvent(conn, e.id), &warnings));
}

// Previews the overlaps for a responsible and time range without saving; excludeEventId leaves out
// the event being edited.
void conflicts(App& app, Context& ctx) {
  const auto q = wire::readConflictQuery(ctx);
  const auto v = viewerOf(app, ctx);
  ctx.reply(200, {{"items", warningsFor(app, v, q.responsibleUserId, q.startsAt, q.endsAt, q.excludeEventId)}});
}

}  // namespace tesela::modules::agenda::handlers
