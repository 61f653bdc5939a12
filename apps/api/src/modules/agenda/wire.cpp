/*
 * Turns agenda request bodies and query strings into input structs, and stored calendars,
 * delegations, events, reminders and people into JSON. Each reader wraps the JSON in a Fields,
 * records each problem with issue under a field name, and calls done() last. The private helpers
 * share that Fields, so a bad value still yields a fallback and reading goes on to the next field.
 * Event output is streamed through a JsonWriter, and event() parses that text back into a json
 * value. The other writers build json objects directly.
 */
#include "modules/agenda/wire.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/text.h"
#include "core/timezone.h"
#include "modules/agenda/texts.h"
#include "modules/crm/rules.h"

namespace tesela::modules::agenda::wire {
namespace {

using http::Fields;
using nlohmann::json;

// Absent values become JSON null rather than a missing key, so every response keeps the same keys.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// A text field trimmed, null when absent or blank.
std::optional<std::string> trimmed(Fields& f, const std::string& name, size_t max) {
  // Reads 64 characters past the limit so padding around a valid value is not refused before
  // trimming; the real limit is then checked on the trimmed text, e.g. max 120 with "  Ana  "
  // gives "Ana".
  auto v = f.optionalText(name, max + 64);
  if (!v) return std::nullopt;
  auto t = trim(*v);
  if (t.empty()) return std::nullopt;
  // A too-long value is recorded and then treated as absent, so later code never sees it.
  if (http::textLength(t) > max) {
    f.issue(name, "Debe tener como máximo " + std::to_string(max) + " caracteres.");
    return std::nullopt;
  }
  return t;
}

// A missing key and a JSON null both count as absent; required only decides whether that absence
// is recorded. A number or a non-UUID string gives kBadId.
std::optional<std::string> uuidField(Fields& f, const json& body, const std::string& name, bool required) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) {
    if (required) f.issue(name, texts::kRequired);
    return std::nullopt;
  }
  if (!it->is_string() || !isUuid(it->get<std::string>())) {
    f.issue(name, texts::kBadId);
    return std::nullopt;
  }
  return it->get<std::string>();
}

// A wrong type is recorded, but the fallback is still returned so the caller can keep reading.
bool flag(Fields& f, const json& body, const std::string& name, bool fallback) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) {
    f.issue(name, "Debe ser verdadero o falso.");
    return fallback;
  }
  return it->get<bool>();
}

// Always required. A non-string value skips parsing and gets the same kBadInstant as an unparsable
// string.
std::optional<int64_t> instant(Fields& f, const json& body, const std::string& name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) {
    f.issue(name, texts::kRequired);
    return std::nullopt;
  }
  auto ms = it->is_string() ? crm::parseInstant(it->get<std::string>()) : std::nullopt;
  if (!ms) f.issue(name, texts::kBadInstant);
  return ms;
}

// Records one issue at most: kRequired when the key is missing or null, kBadDate for anything else
// that does not parse, including non-strings. The result is a day number that readEvent subtracts
// and shifts.
std::optional<int64_t> day(Fields& f, const json& body, const std::string& name) {
  auto it = body.find(name);
  auto d = it != body.end() && it->is_string() ? tz::parseDate(it->get<std::string>()) : std::nullopt;
  if (!d) f.issue(name, it == body.end() || it->is_null() ? texts::kRequired : texts::kBadDate);
  return d;
}

bool isWebAddress(const std::string& url) {
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const size_t rest = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  return rest > 0 && url.size() > rest && url.find_first_of(" \t\r\n") == std::string::npos;
}

// A missing or null list means no attendees. A non-list, or a list of more than 100, records one
// issue and keeps none. Non-object entries are recorded under "attendees.N" and skipped. Entries
// linked to a user or contact skip name and email. External entries need a name, and an email is
// optional but must contain '@'. Entries with issues are still appended.
void readAttendees(Fields& f, const json& body, EventInput& in) {
  auto it = body.find("attendees");
  if (it == body.end() || it->is_null()) return;
  if (!it->is_array() || it->size() > 100) return f.issue("attendees", "Debe ser una lista de hasta 100 asistentes.");
  for (size_t i = 0; i < it->size(); ++i) {
    const auto& a = (*it)[i];
    const std::string path = "attendees." + std::to_string(i);
    if (!a.is_object()) {
      f.issue(path, "Debe ser un asistente.");
      continue;
    }
    Fields af(a);
    AttendeeInput out;
    out.userId = uuidField(f, a, "userId", false);
    out.companyContactId = uuidField(f, a, "companyContactId", false);
    out.notify = flag(f, a, "notify", true);
    if (!out.userId && !out.companyContactId) {
      out.name = trimmed(af, "name", 120);
      out.email = trimmed(af, "email", 254);
      if (!out.name) f.issue(path + ".name", "Escribe el nombre del asistente externo.");
      if (out.email && out.email->find('@') == std::string::npos) f.issue(path + ".email", "Correo no válido.");
    }
    in.attendees.push_back(std::move(out));
  }
}

}  // namespace

// withVersion is set for updates. Required ids that fail fall back to "" so the struct is always
// filled. The title is read with a 400-character cap and must be 1 to 200 characters once trimmed.
EventInput readEvent(const http::Context& ctx, bool withVersion) {
  const json& body = ctx.body();
  Fields f(body);
  EventInput in;
  if (withVersion) in.version = f.integer("version");
  in.companyId = uuidField(f, body, "companyId", false);
  in.calendarId = uuidField(f, body, "calendarId", true).value_or("");
  in.kind = f.oneOf("kind", {"meeting", "event", "travel", "block"});
  auto title = f.optionalText("title", 400);
  in.title = title ? trim(*title) : "";
  if (in.title.empty()) f.issue("title", texts::kTitleMissing);
  else if (http::textLength(in.title) > 200) f.issue("title", "Debe tener como máximo 200 caracteres.");
  in.description = trimmed(f, "description", 5000);
  in.location = trimmed(f, "location", 300);
  in.meetingUrl = trimmed(f, "meetingUrl", 500);
  if (in.meetingUrl && !isWebAddress(*in.meetingUrl)) f.issue("meetingUrl", texts::kBadUrl);
  // Travel fields are read only for kind "travel"; for other kinds they are ignored and stay
  // empty.
  if (in.kind == "travel") {
    in.travelOrigin = trimmed(f, "travelOrigin", 300);
    in.travelDestination = trimmed(f, "travelDestination", 300);
    if (body.contains("travelMode") && !body["travelMode"].is_null())
      in.travelMode = f.oneOf("travelMode", {"car", "flight", "train", "other"});
    in.relatedEventId = uuidField(f, body, "relatedEventId", false);
  }
  in.allDay = flag(f, body, "allDay", false);
  // Dates are inclusive. endsAt is the instant of the day after endDate, so startDate = endDate
  // gives one full day. The span may be at most 366 days: 2026-01-01 to 2027-01-02 is 366 days
  // apart and passes.
  if (in.allDay) {
    const auto a = day(f, body, "startDate"), b = day(f, body, "endDate");
    if (a && b) {
      if (*b < *a) f.issue("endDate", texts::kEndDateBefore);
      else if (*b - *a > 366) f.issue("endDate", "Un evento de todo el día dura como máximo un año.");
      in.startDate = tz::civilFromDays(*a), in.endDate = tz::civilFromDays(*b);
      in.startsAt = tz::instantOf(*a), in.endsAt = tz::instantOf(*b + 1);
    }
  } else {
    // The end must be strictly after the start, and the span may be at most 366 days in
    // milliseconds.
    const auto a = instant(f, body, "startsAt"), b = instant(f, body, "endsAt");
    if (a && b) {
      if (*b <= *a) f.issue("endsAt", texts::kEndBeforeStart);
      else if (*b - *a > 366 * kDayMs) f.issue("endsAt", "Un evento dura como máximo un año.");
      in.startsAt = *a, in.endsAt = *b;
    }
  }
  // Status and privacy default only when the key is absent; a present key must hold one of the
  // listed values.
  in.status = body.contains("status") ? f.oneOf("status", {"confirmed", "tentative"}) : "confirmed";
  in.privacy = body.contains("privacy") ? f.oneOf("privacy", {"normal", "private"}) : "normal";
  in.responsibleUserId = uuidField(f, body, "responsibleUserId", true).value_or("");
  in.projectId = uuidField(f, body, "projectId", false);
  // Offsets are at most three integers accepted by isOffered. Duplicates are collapsed and the
  // result is sorted, e.g. [60, 10, 60] gives [10, 60]. Any bad entry records kBadOffsets and
  // clears the whole list.
  if (auto it = body.find("reminderOffsetsMinutes"); it != body.end() && !it->is_null()) {
    bool ok = it->is_array() && it->size() <= 3;
    // When the shape already failed, the loop runs over an empty array, so no entry is read.
    for (const auto& o : ok ? *it : json::array()) {
      if (!o.is_number_integer() || !isOffered(o.get<int64_t>())) ok = false;
      else if (std::find(in.offsets.begin(), in.offsets.end(), o.get<int64_t>()) == in.offsets.end())
        in.offsets.push_back(o.get<int64_t>());
    }
    if (!ok) f.issue("reminderOffsetsMinutes", texts::kBadOffsets), in.offsets.clear();
    std::sort(in.offsets.begin(), in.offsets.end());
  }
  readAttendees(f, body, in);
  f.done();
  return in;
}

// Query values arrive as strings; copying them into a JSON object lets the same Fields and instant
// helpers check them.
Range readRange(const http::Context& ctx) {
  json q = json::object();
  for (const char* name : {"from", "to", "projectId"})
    if (auto v = ctx.query(name)) q[name] = *v;
  Fields f(q);
  const auto from = instant(f, q, "from"), to = instant(f, q, "to");
  if (from && to && *to <= *from) f.issue("to", texts::kRangeOrder);
  // One hour of slack: a range of whole local days may span a change of offset.
  else if (from && to && *to - *from > 62 * kDayMs + 3'600'000) f.issue("to", texts::kRangeTooLong);
  auto projectId = uuidField(f, q, "projectId", false);
  f.done();
  return {*from, *to, std::move(projectId)};
}

// Applies the same order and one-year checks as timed events; excludeEventId is optional.
ConflictQuery readConflictQuery(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  ConflictQuery q;
  q.responsibleUserId = uuidField(f, body, "responsibleUserId", true).value_or("");
  const auto a = instant(f, body, "startsAt"), b = instant(f, body, "endsAt");
  if (a && b && *b <= *a) f.issue("endsAt", texts::kEndBeforeStart);
  else if (a && b && *b - *a > 366 * kDayMs) f.issue("endsAt", "Un evento dura como máximo un año.");
  q.excludeEventId = uuidField(f, body, "excludeEventId", false);
  f.done();
  q.startsAt = *a, q.endsAt = *b;
  return q;
}

// Creation accepts only the kinds "company" and "shared", and companyId is required only for
// "company". Updates read version instead of kind. The name is capped at 200 raw characters and
// must be 1 to 80 after trimming.
CalendarInput readCalendar(const http::Context& ctx, bool creating) {
  const json& body = ctx.body();
  Fields f(body);
  CalendarInput in;
  if (creating) {
    in.kind = f.oneOf("kind", {"company", "shared"});
    if (in.kind == "company") in.companyId = uuidField(f, body, "companyId", true);
  } else {
    in.version = f.integer("version");
  }
  auto name = f.optionalText("name", 200);
  in.name = name ? trim(*name) : "";
  if (in.name.empty()) f.issue("name", "Escribe un nombre.");
  else if (http::textLength(in.name) > 80) f.issue("name", "Debe tener como máximo 80 caracteres.");
  // An empty color is allowed; otherwise it must be '#' plus six hex digits in either case, e.g.
  // "#1A2b3C".
  in.color = f.text("color", 7);
  const bool hex = in.color.size() == 7 && in.color[0] == '#' &&
                   std::all_of(in.color.begin() + 1, in.color.end(), [](unsigned char c) { return std::isxdigit(c); });
  if (!in.color.empty() && !hex) f.issue("color", texts::kBadColor);
  // isMaster is read only on updates that include the key, so otherwise the struct keeps its
  // default.
  if (!creating && body.contains("isMaster")) in.isMaster = flag(f, body, "isMaster", false);
  f.done();
  return in;
}

// On creation the delegate is required; on update only version identifies the row. canManage
// defaults to true and canSeePrivate to false.
DelegationInput readDelegation(const http::Context& ctx, bool creating) {
  const json& body = ctx.body();
  Fields f(body);
  DelegationInput in;
  if (creating) in.delegateUserId = uuidField(f, body, "delegateUserId", true).value_or("");
  else in.version = f.integer("version");
  in.canManage = flag(f, body, "canManage", true);
  in.canSeePrivate = flag(f, body, "canSeePrivate", false);
  f.done();
  return in;
}

int64_t readVersion(const http::Context& ctx) {
  Fields f(ctx.body());
  const auto v = f.integer("version");
  f.done();
  return v;
}

// version is read so the body is checked for it, though only the trimmed reason (up to 500
// characters) is returned.
std::optional<std::string> readReason(const http::Context& ctx) {
  Fields f(ctx.body());
  f.integer("version");
  auto r = trimmed(f, "reason", 500);
  f.done();
  return r;
}

std::string readResponse(const http::Context& ctx) {
  Fields f(ctx.body());
  auto r = f.oneOf("response", {"accepted", "declined", "tentative", "needs_action"});
  f.done();
  return r;
}

// A malformed id answers not found rather than a field issue, so it looks the same as an unknown
// record.
std::string pathId(const http::Context& ctx, const std::string& name) {
  const auto& id = ctx.params.at(name);
  if (!isUuid(id)) http::failNotFound();
  return id;
}

// ownerName is sent only for personal calendars, and external is always false. Access flags are
// nested under "access".
json calendar(const Calendar& c, const Access& a) {
  return {{"id", c.id},
          {"version", c.version},
          {"kind", c.kind},
          {"name", c.name},
          {"color", c.color},
          {"companyId", opt(c.companyId)},
          {"ownerUserId", opt(c.ownerUserId)},
          {"ownerName", c.kind == "personal" ? opt(c.ownerName) : json(nullptr)},
          {"isMaster", c.isMaster},
          {"access", {{"canWrite", a.canWrite}, {"canManage", a.canManage}, {"canDelegate", a.canDelegate},
                      {"canSeePrivate", a.canSeePrivate}, {"viaDelegation", a.viaDelegation}}},
          {"external", false},
          {"createdAt", isoUtc(c.createdAt)},
          {"updatedAt", isoUtc(c.updatedAt)}};
}

// revokedAt is null while the delegation is active.
json delegation(const Delegation& d) {
  return {{"id", d.id},
          {"version", d.version},
          {"delegateUserId", d.delegateUserId},
          {"delegateName", d.delegateName},
          {"canManage", d.canManage},
          {"canSeePrivate", d.canSeePrivate},
          {"createdAt", isoUtc(d.createdAt)},
          {"revokedAt", d.revokedAt ? json(isoUtc(*d.revokedAt)) : json(nullptr)}};
}

// When visible is false, the title, texts, project, related event, reminder offsets, cancel reason
// and attendees are blanked or emptied. Ids, times, status, privacy and the people involved are
// still sent, so the slot still shows as taken. "warnings" is always an empty list and "sync" is
// always null.
void writeEvent(http::JsonWriter& w, const Event& e, bool visible, const Permissions& p) {
  const auto shown = [&](const std::optional<std::string>& v) { return visible ? v : std::nullopt; };
  const auto time = [](const std::optional<int64_t>& ms) {
    return ms ? std::optional<std::string>(isoUtc(*ms)) : std::nullopt;
  };
  w.beginObject()
      .field("id", e.id)
      .field("version", e.version)
      .field("companyId", e.companyId)
      .field("calendarId", e.calendarId)
      .field("kind", e.kind)
      .field("status", e.status)
      .field("privacy", e.privacy)
      .field("detailsHidden", !visible)
      .field("title", visible ? std::optional<std::string>(e.title) : std::nullopt)
      .field("description", shown(e.description))
      .field("location", shown(e.location))
      .field("meetingUrl", shown(e.meetingUrl))
      .field("travelOrigin", shown(e.travelOrigin))
      .field("travelDestination", shown(e.travelDestination))
      .field("travelMode", shown(e.travelMode))
      .field("startsAt", isoUtc(e.startsAt))
      .field("endsAt", isoUtc(e.endsAt))
      .field("allDay", e.allDay)
      .field("startDate", e.startDate)
      .field("endDate", e.endDate)
      .field("timezone", e.timezone)
      .field("responsibleUserId", e.responsibleUserId)
      .field("responsibleName", e.responsibleName)
      .field("organizerUserId", e.organizerUserId)
      .field("organizerName", e.organizerName)
      .field("onBehalfOfUserId", e.onBehalfOfUserId)
      .field("onBehalfOfName", e.onBehalfOfName)
      .field("projectId", shown(e.projectId))
      .field("relatedEventId", shown(e.relatedEventId))
      .key("reminderOffsetsMinutes")
      .beginArray();
  for (auto o : visible ? offsetsOf(e.reminderOffsets) : std::vector<int64_t>{}) w.value(o);
  w.endArray()
      .field("cancelledAt", time(e.cancelledAt))
      .field("cancelReason", shown(e.cancelReason))
      .field("deletedAt", time(e.deletedAt))
      .field("icalUid", e.icalUid)
      .field("sync", nullptr)
      .key("permissions")
      .beginObject()
      .field("canEdit", p.canEdit)
      .field("canCancel", p.canCancel)
      .field("canDelete", p.canDelete)
      .endObject()
      .key("warnings")
      .beginArray()
      .endArray()
      .key("attendees")
      .beginArray();
  if (visible)
    for (const auto& a : e.attendees)
      w.beginObject()
          .field("id", a.id)
          .field("userId", a.userId)
          .field("companyContactId", a.companyContactId)
          .field("externalEmail", a.externalEmail)
          .field("displayName", a.displayName)
          .field("response", a.response)
          .field("notify", a.notify)
          .endObject();
  w.endArray().field("createdAt", isoUtc(e.createdAt)).field("updatedAt", isoUtc(e.updatedAt)).endObject();
}

// Streams through writeEvent and parses the text back, for callers that need a json value instead
// of a writer.
json event(const Event& e, bool visible, const Permissions& p) {
  http::JsonWriter w;
  writeEvent(w, e, visible, p);
  return json::parse(w.take());
}

// Hidden conflicts keep the responsible person, company and times, but drop the event id and
// title.
json warning(const Event& e, bool visible) {
  return {{"eventId", visible ? json(e.id) : json(nullptr)},
          {"responsibleUserId", e.responsibleUserId},
          {"title", visible ? json(e.title) : json(nullptr)},
          {"startsAt", isoUtc(e.startsAt)},
          {"endsAt", isoUtc(e.endsAt)},
          {"companyId", e.companyId}};
}

json reminder(const Reminder& r) {
  return {{"id", r.id},
          {"recipientName", r.recipientName},
          {"offsetMinutes", r.offsetMinutes},
          {"fireAt", isoUtc(r.fireAt)},
          {"status", r.status}};
}

// canReadCalendar is passed through as store::people reported it.
json person(const store::Person& p) {
  return {{"id", p.id}, {"displayName", p.displayName}, {"canReadCalendar", p.canReadCalendar}};
}

}  // namespace tesela::modules::agenda::wire
