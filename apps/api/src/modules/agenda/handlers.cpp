/*
 * Handles the agenda's event operations and holds the helpers the other agenda handlers share.
 * viewerOf collects, per membership, the companies where the person reads, creates, updates or
 * administers, plus the delegations they received; visibility and permissions are computed from
 * that Viewer and the event's calendar. Changing operations follow one order: load the event under
 * read, require create, check the version, refuse trashed events, test the computed permission,
 * then write, adjust reminders and audit.
 */
#include "modules/agenda/handlers.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/timezone.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/json_writer.h"
#include "http/scope.h"
#include "modules/agenda/module.h"
#include "modules/agenda/store.h"
#include "modules/agenda/texts.h"
#include "modules/agenda/wire.h"

namespace tesela::modules::agenda::handlers {

using http::Context;
using nlohmann::json;

Viewer viewerOf(App& app, const Context& ctx) {
  Viewer v{.userId = ctx.userId()};
  // A membership's company joins each list whose permission key it holds.
  for (const auto& m : ctx.principal->memberships) {
    const auto has = [&](const char* key) { return std::find(m.permissions.begin(), m.permissions.end(), key) != m.permissions.end(); };
    if (has(kRead)) v.readable.push_back(m.companyId);
    if (has(kCreate)) v.creatable.push_back(m.companyId);
    if (has(kUpdate)) v.updatable.push_back(m.companyId);
    if (has(kAdmin)) v.administered.push_back(m.companyId);
  }
  v.delegations = store::activeDelegationsTo(app.db.connection(), ctx.userId());
  return v;
}

Calendar calendarOfEvent(const Event& e) {
  // Only company calendars carry a company; the owner comes from calendarOwner.
  return {.id = e.calendarId, .kind = e.calendarKind,
          .companyId = e.calendarKind == "company" ? std::optional(e.companyId) : std::nullopt,
          .ownerUserId = e.calendarOwner};
}

Event loadEvent(App& app, const Context& ctx, const std::string& id) {
  auto e = store::findEvent(app.db.connection(), id);
  if (!e) http::failNotFound();
  // Refusal::NotFound makes an event in a company the person cannot read answer like a missing
  // one. Trashed events still load, and callers check them.
  http::requirePermission(ctx, e->companyId, kRead, http::Refusal::NotFound);
  return *e;
}

Permissions permissionsFor(const Viewer& v, const Event& e) {
  return permissionsOf(v, e, accessOf(v, calendarOfEvent(e)));
}

json eventJson(App&, const Context&, const Viewer& v, const Event& e, const json* warnings) {
  auto out = wire::event(e, seesDetails(v, e), permissionsFor(v, e));
  if (warnings) out["warnings"] = *warnings;
  return out;
}

namespace {

void replyEvent(App& app, Context& ctx, const Viewer& v, const std::string& id) {
  ctx.reply(200, eventJson(app, ctx, v, *store::findEvent(app.db.connection(), id)));
}

}  // namespace

void listEvents(App& app, Context& ctx) {
  const auto range = wire::readRange(ctx);
  const auto companies = http::requireScope(ctx, kRead);
  const auto v = viewerOf(app, ctx);
  http::JsonWriter w;
  w.reserve(64 * 1024).beginObject().key("items").beginArray();
  // Events are written into the writer as the store yields them, without first building a JSON
  // array of them.
  store::eachEventIn(app.db.connection(), companies, range.from, range.to, range.projectId, [&](const Event& e) {
    const bool details = seesDetails(v, e);
    // A hidden event does not show its project, so a project's list leaves it out.
    if (range.projectId && !details) return;
    wire::writeEvent(w, e, details, permissionsFor(v, e));
  });
  w.endArray().endObject();
  ctx.replyJson(200, w.take());
}

void getEvent(App& app, Context& ctx) {
  const auto e = loadEvent(app, ctx, wire::pathId(ctx));
  ctx.reply(200, eventJson(app, ctx, viewerOf(app, ctx), e));
}

void eventReminders(App& app, Context& ctx) {
  const auto e = loadEvent(app, ctx, wire::pathId(ctx));
  json items = json::array();
  // A hidden event's reminders would name who attends it.
  if (seesDetails(viewerOf(app, ctx), e))
    for (const auto& r : store::remindersOf(app.db.connection(), e.id)) items.push_back(wire::reminder(r));
  ctx.reply(200, {{"items", std::move(items)}});
}

void attendance(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto e = loadEvent(app, ctx, wire::pathId(ctx));
  const auto response = wire::readResponse(ctx);
  // Trashed and cancelled events take no answers, and only a listed attendee may answer.
  if (e.deletedAt) http::fail(texts::kTrashed);
  if (e.status == "cancelled") http::fail(texts::kEventCancelled);
  if (std::none_of(e.attendees.begin(), e.attendees.end(), [&](const Attendee& a) { return a.userId == ctx.userId(); }))
    http::fail(texts::kNotAttendee);
  store::setResponse(conn, e.id, ctx.userId(), response);
  // Bumping the event's version makes the answer count as a change to the event, so a later write
  // sent with the older version fails its version check.
  conn.prepare("UPDATE calendar_events SET version = version + 1, updated_at = ? WHERE id = ?").bindAll(ctx.now, e.id).run();
  http::audit(conn, ctx, "calendar.event.attendance", e.companyId, e.id);
  ctx.noContent();
}

namespace {

// The event the person may change now, at the version they read.
Event loadForChange(App& app, Context& ctx, const Viewer& v, int64_t version, bool (*allowed)(const Permissions&)) {
  // The version is checked before the trash and permission checks, so a stale version is reported
  // first, with the event as the person sees it.
  const auto e = loadEvent(app, ctx, wire::pathId(ctx));
  http::requirePermission(ctx, e.companyId, kCreate);
  http::checkVersion(version, e.version, [&] { return eventJson(app, ctx, v, e); });
  if (e.deletedAt) http::fail(texts::kTrashed);
  if (!allowed(permissionsFor(v, e))) http::failForbidden();
  return e;
}

}  // namespace

void cancelEvent(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto v = viewerOf(app, ctx);
  const auto reason = wire::readReason(ctx);
  // Cancelling needs canEdit, while reactivating, deleting and restoring need canDelete.
  const auto e = loadForChange(app, ctx, v, ctx.body()["version"].get<int64_t>(), [](const Permissions& p) { return p.canEdit; });
  if (e.status == "cancelled") http::fail(texts::kEventCancelled);
  // reactivateEvent calls the same store function with nullopt for both the time and the reason.
  store::setCancelled(conn, e.id, ctx.now, reason, ctx.now);
  // Reminders of a cancelled event are cancelled; reactivating and restoring plan them again.
  store::cancelReminders(conn, e.id, ctx.now);
  http::audit(conn, ctx, "calendar.event.cancel", e.companyId, e.id);
  ctx.noContent();
}

void reactivateEvent(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto v = viewerOf(app, ctx);
  const auto e = loadForChange(app, ctx, v, wire::readVersion(ctx), [](const Permissions& p) { return p.canDelete; });
  if (e.status != "cancelled") http::fail(texts::kNotCancelled);
  store::setCancelled(conn, e.id, std::nullopt, std::nullopt, ctx.now);
  // The event is read again so reminders are planned from its state after the status change.
  store::planReminders(conn, *store::findEvent(conn, e.id), ctx.now);
  http::audit(conn, ctx, "calendar.event.reactivate", e.companyId, e.id);
  ctx.noContent();
}

void deleteEvent(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto v = viewerOf(app, ctx);
  // Delete takes the version from a request parameter rather than from the body.
  const auto e = loadForChange(app, ctx, v, http::versionParam(ctx), [](const Permissions& p) { return p.canDelete; });
  store::setDeleted(conn, e.id, ctx.now, ctx.now);
  store::cancelReminders(conn, e.id, ctx.now);
  http::audit(conn, ctx, "calendar.event.delete", e.companyId, e.id);
  ctx.noContent();
}

void restoreEvent(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto v = viewerOf(app, ctx);
  const auto version = wire::readVersion(ctx);
  auto e = loadEvent(app, ctx, wire::pathId(ctx));
  http::requirePermission(ctx, e.companyId, kCreate);
  http::checkVersion(version, e.version, [&] { return eventJson(app, ctx, v, e); });
  if (!e.deletedAt) http::fail(texts::kNotTrashed);
  // Restoring works only within kRestoreWindowMs after deletion; with a window W and deletion at
  // t, a request at t + W still passes, and one at t + W + 1 fails.
  if (ctx.now - *e.deletedAt > kRestoreWindowMs) http::fail(texts::kRestoreExpired);
  // Permission is judged on a copy without deletedAt, that is, the event as it will be once
  // restored.
  auto restored = e;
  restored.deletedAt.reset();
  if (!permissionsFor(v, restored).canDelete) http::failForbidden();
  store::setDeleted(conn, e.id, std::nullopt, ctx.now);
  store::planReminders(conn, *store::findEvent(conn, e.id), ctx.now);
  http::audit(conn, ctx, "calendar.event.restore", e.companyId, e.id);
  ctx.noContent();
}

}  // namespace tesela::modules::agenda::handlers

namespace tesela::modules::agenda {

std::vector<DayEvent> dayEvents(db::Connection& conn, const std::string& userId,
                                const std::vector<std::string>& companies, int64_t day) {
  // This viewer has no company permission lists, only the person and the delegations they
  // received.
  Viewer v{.userId = userId, .delegations = store::activeDelegationsTo(conn, userId)};
  std::vector<DayEvent> out;
  // The window runs from the instant day starts to the instant day + 1 starts.
  for (const auto& e : store::eventsOfPerson(conn, companies, userId, tz::instantOf(day), tz::instantOf(day + 1))) {
    // A masked event keeps its times, kind and status, but its title and location are left out.
    const bool masked = !seesDetails(v, e);
    out.push_back({.id = e.id, .companyId = e.companyId, .kind = e.kind, .status = e.status,
                   .title = masked ? std::nullopt : std::optional(e.title),
                   .location = masked ? std::nullopt : e.location, .startsAt = e.startsAt, .endsAt = e.endsAt,
                   .allDay = e.allDay, .masked = masked});
  }
  return out;
}

int fireDueReminders(db::Connection& conn, int64_t nowMs) {
  // The count comes from store::fireDue, run inside conn.retrying.
  return conn.retrying([&] { return store::fireDue(conn, nowMs); });
}

}  // namespace tesela::modules::agenda
