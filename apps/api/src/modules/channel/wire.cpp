/*
 * Turns the direct channel's JSON bodies and query strings into typed inputs, and its stored
 * records into answer JSON. Each body reader builds one http::Fields over the body. The shared
 * UUID and text helpers then record issues on it field by field, and f.done() is called only after
 * every field has been read. Query readers instead collect Issue lists and call
 * http::failValidation. The answer writers map Channel, Member and Message onto the contract's key
 * names, using nullable and time so absent values come out as JSON null.
 */
#include "modules/channel/wire.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/text.h"
#include "core/timezone.h"
#include "http/scope.h"
#include "modules/channel/texts.h"
#include "modules/channel/wire_fields.h"

namespace tesela::modules::channel::wire {

using nlohmann::json;
using namespace detail;

namespace {

}  // namespace

namespace detail {

// Required UUID: an absent, non-string or malformed value records one issue under the field name
// and yields an empty string, so the reader can go on to the remaining fields.
std::string uuidField(http::Fields& f, const json& body, const std::string& name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string() || !isUuid(it->get<std::string>())) {
    f.issue(name, "Debe ser un identificador UUID.");
    return {};
  }
  return it->get<std::string>();
}

// Absent and null both mean no value. Any other value goes through uuidField, so a bad one records
// an issue and comes back as an engaged optional holding an empty string, not as nullopt.
std::optional<std::string> optionalUuid(http::Fields& f, const json& body, const std::string& name) {
  const auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  return uuidField(f, body, name);
}

// Absent or null yields an empty list with no issue. The size limit is checked on the raw array
// before duplicates are removed, so 21 entries fail a max of 20 even if some repeat.
std::vector<std::string> uuidList(http::Fields& f, const json& body, const std::string& name, size_t max) {
  std::vector<std::string> out;
  const auto it = body.find(name);
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array() || it->size() > max) {
    f.issue(name, "Debe ser una lista de hasta " + std::to_string(max) + " identificadores.");
    return out;
  }
  for (const auto& v : *it) {
    // One bad entry records an issue and discards the whole list rather than keeping the valid
    // ids.
    if (!v.is_string() || !isUuid(v.get<std::string>())) {
      f.issue(name, "Debe ser una lista de identificadores UUID.");
      return {};
    }
    // Duplicates are dropped, keeping the first occurrence's position: [a, b, a] becomes [a, b].
    if (std::find(out.begin(), out.end(), v.get<std::string>()) == out.end()) out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace detail

namespace {

// Fields::text enforces a minimum of 1 on the raw string, so a body of three spaces passes it but
// trims to empty. The second check catches that case with the same message, and only fires for a
// string body, leaving absent or non-string bodies to Fields::text.
std::string messageBody(http::Fields& f, const json& body) {
  std::string text = trim(f.text("body", kBodyMax, 1, texts::kBodyMissing));
  if (text.empty() && body.contains("body") && body["body"].is_string()) f.issue("body", texts::kBodyMissing);
  return text;
}

// "2026-12-15T18:00:00Z", with optional fraction and an offset instead of Z.
std::optional<int64_t> parseInstant(const std::string& s) {
  // Positions are fixed: date at 0-9, T at 10, time at 11-18. Length 20 is the shortest accepted,
  // one character past the seconds for Z.
  if (s.size() < 20 || s[10] != 'T') return std::nullopt;
  const auto day = tz::parseDate(s.substr(0, 10));
  if (!day) return std::nullopt;
  // Reads two digits at a position, or -1 if either is not a digit, so the range checks below also
  // reject non-digits.
  auto num = [&](size_t at) -> int {
    if (!std::isdigit(static_cast<unsigned char>(s[at])) || !std::isdigit(static_cast<unsigned char>(s[at + 1])))
      return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
  };
  const int h = num(11), m = num(14), sec = num(17);
  if (s[13] != ':' || s[16] != ':' || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return std::nullopt;
  size_t i = 19;
  int64_t ms = 0;
  // Up to three fraction digits are kept and any further ones consumed but ignored. The kept
  // digits are scaled to milliseconds, so .5 gives 500 and .12345 gives 123.
  if (i < s.size() && s[i] == '.') {
    int digits = 0;
    for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++digits)
      if (digits < 3) ms = ms * 10 + (s[i] - '0');
    // A dot with no digits after it is refused.
    if (digits == 0) return std::nullopt;
    for (int d = std::min(digits, 3); d < 3; ++d) ms *= 10;
  }
  int64_t offset = 0;
  // The string must end right after Z, or right after a six-character +hh:mm or -hh:mm offset;
  // anything else, including a missing zone, is refused.
  if (i < s.size() && s[i] == 'Z' && i + 1 == s.size()) {
    offset = 0;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    const int oh = num(i + 1), om = num(i + 4);
    if (oh < 0 || om < 0 || oh > 14 || om > 59) return std::nullopt;
    // The offset is in seconds, positive east of UTC: +01:00 gives 3600, which is subtracted
    // below.
    offset = (s[i] == '-' ? -1 : 1) * (oh * 60 + om) * 60;
  } else {
    return std::nullopt;
  }
  // Worked example: 18:00:00.5+01:00 adds 64800 seconds to the day's start, subtracts 3600 for the
  // offset, then scales to milliseconds and adds 500.
  return ((*day * 86400 + h * 3600 + m * 60 + sec) - offset) * 1000 + ms;
}

// An absent parameter gives nullopt; a present one must parse and be at least 1, so before=0 is
// refused rather than treated as no cursor.
std::optional<int64_t> positiveQuery(const http::Context& ctx, const std::string& name) {
  const auto v = ctx.query(name);
  if (!v) return std::nullopt;
  const auto n = parseCursor(*v);
  if (!n || *n < 1) http::failValidation({{name, "Debe ser un número entero positivo."}});
  return n;
}

}  // namespace

namespace detail {

// Formats a millisecond instant with isoUtc and passes absence through as nullopt.
std::optional<std::string> time(const std::optional<int64_t>& ms) {
  if (!ms) return std::nullopt;
  return isoUtc(*ms);
}

json nullable(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace detail

namespace {

// The reader's own notification settings, shared by summary and channel; mutedUntil is null when
// unset.
json preferences(const Member& m) {
  return {{"notifyLevel", m.notifyLevel},
          {"showPreview", m.showPreview},
          {"mutedUntil", nullable(time(m.mutedUntil))}};
}

}  // namespace

// clientMessageId is required; company, reply target, up to 20 mentions and up to 10 document ids
// are optional.
SendInput readSend(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  SendInput in;
  in.clientMessageId = uuidField(f, body, "clientMessageId");
  in.body = messageBody(f, body);
  in.companyId = optionalUuid(f, body, "companyId");
  in.replyToMessageId = optionalUuid(f, body, "replyToMessageId");
  in.mentions = uuidList(f, body, "mentions", 20);
  in.documentIds = uuidList(f, body, "documentIds", 10);
  f.done();
  return in;
}

// version is required alongside the new body; mentions comes back empty when omitted, the same as
// an explicit empty list.
EditInput readEdit(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  EditInput in;
  in.version = f.integer("version");
  in.body = messageBody(f, body);
  in.mentions = uuidList(f, body, "mentions", 20);
  f.done();
  return in;
}

// Zero is accepted, unlike the page cursors, which must be at least 1.
int64_t readSeq(const http::Context& ctx) {
  http::Fields f(ctx.body());
  const int64_t seq = f.integer("seq");
  if (seq < 0) f.issue("seq", "Debe ser un número entero no negativo.");
  f.done();
  return seq;
}

// A body with status is read as a status change only: title and noReplyHours keep their struct
// defaults of no title and 24. Otherwise the current title and hours are copied in first, so keys
// left out of the body keep their present values.
SettingsInput readSettings(const http::Context& ctx, const Channel& current) {
  const json& body = ctx.body();
  http::Fields f(body);
  SettingsInput in;
  in.version = f.integer("version");
  if (body.contains("status")) {
    in.status = f.oneOf("status", {"active", "archived"});
  } else {
    in.title = current.title;
    if (body.contains("title")) {
      const auto title = f.optionalText("title", kTitleMax);
      // A blank title, or one that optionalText returns empty, clears it; a non-blank one is
      // stored trimmed.
      in.title = title && !isBlank(*title) ? std::optional(trim(*title)) : std::nullopt;
    }
    in.noReplyHours = current.noReplyHours;
    if (const auto* settings = f.object("settings"); settings && settings->contains("noReplyHours")) {
      const auto& hours = (*settings)["noReplyHours"];
      // Integers from 1 to 168 are accepted; 0, 169, 24.5 or a string record the issue and keep
      // the current hours.
      if (!hours.is_number_integer() || hours.get<int64_t>() < 1 || hours.get<int64_t>() > 168)
        f.issue("settings.noReplyHours", texts::kHoursRange);
      else
        in.noReplyHours = hours.get<int64_t>();
    }
  }
  f.done();
  return in;
}

// Starts from the current member so only the preference keys sent change, each checked on its own.
PreferencesInput readPreferences(const http::Context& ctx, const Member& current) {
  const json& body = ctx.body();
  http::Fields f(body);
  PreferencesInput in;
  in.version = f.integer("version");
  in.preferences = current;
  if (body.contains("notifyLevel"))
    in.preferences.notifyLevel = f.oneOf("notifyLevel", {"all", "mentions_and_assigned", "none"});
  if (body.contains("showPreview")) {
    if (!body["showPreview"].is_boolean()) f.issue("showPreview", "Debe ser verdadero o falso.");
    else in.preferences.showPreview = body["showPreview"].get<bool>();
  }
  if (body.contains("mutedUntil")) {
    const auto& v = body["mutedUntil"];
    // null unmutes; a string must pass parseInstant; any other type, or a string it rejects,
    // records an issue.
    if (v.is_null()) in.preferences.mutedUntil = std::nullopt;
    else if (const auto at = v.is_string() ? parseInstant(v.get<std::string>()) : std::nullopt)
      in.preferences.mutedUntil = at;
    else
      f.issue("mutedUntil", "Debe ser una fecha y hora ISO 8601.");
  }
  f.done();
  return in;
}

std::string readOtherUser(const http::Context& ctx) {
  http::Fields f(ctx.body());
  const std::string id = uuidField(f, ctx.body(), "otherUserId");
  f.done();
  return id;
}

// Unlike readSend, companyId is required here; priority is medium when the key is absent.
ConvertInput readConvert(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  ConvertInput in;
  in.clientRequestId = uuidField(f, body, "clientRequestId");
  in.companyId = uuidField(f, body, "companyId");
  in.title = trim(f.text("title", kTaskTitleMax, 1, texts::kTitleMissing));
  // Same trimmed-blank check as messageBody, applied to the title.
  if (in.title.empty() && body.contains("title") && body["title"].is_string()) f.issue("title", texts::kTitleMissing);
  in.priority = body.contains("priority") ? f.oneOf("priority", {"urgent", "high", "medium", "low"}) : "medium";
  f.done();
  return in;
}

// limit keeps the struct's 50 when absent and must be 1 to 100; before and around are optional
// positive numbers and may not both be given.
PageQuery readPageQuery(const http::Context& ctx) {
  PageQuery q;
  if (const auto limit = ctx.query("limit")) {
    const auto n = parseCursor(*limit);
    if (!n || *n < 1 || *n > 100) http::failValidation({{"limit", "Debe ser un número entre 1 y 100."}});
    q.limit = static_cast<int>(*n);
  }
  q.before = positiveQuery(ctx, "before");
  q.around = positiveQuery(ctx, "around");
  if (q.before && q.around) http::failValidation({{"around", "Usa before o around, no los dos."}});
  return q;
}

// Both parameters are checked first, so both issues reach failValidation together; an absent
// parameter is read as empty and refused.
RevisionQuery readRevisionQuery(const http::Context& ctx) {
  RevisionQuery q;
  const auto type = ctx.query("entityType").value_or("");
  const auto id = ctx.query("entityId").value_or("");
  std::vector<http::Issue> issues;
  if (type != "message" && type != "comment" && type != "item_description" && type != "item_title")
    issues.push_back({"entityType", "Debe ser message, comment, item_description o item_title."});
  if (!isUuid(id)) issues.push_back({"entityId", "Debe ser un identificador UUID."});
  if (!issues.empty()) http::failValidation(issues);
  return {type, id};
}

// Both what and format are required; an absent one is read as empty and refused along with any
// other issue.
ExportQuery readExportQuery(const http::Context& ctx) {
  const auto what = ctx.query("what").value_or("");
  const auto format = ctx.query("format").value_or("");
  std::vector<http::Issue> issues;
  if (what != "items" && what != "messages") issues.push_back({"what", "Debe ser items o messages."});
  if (format != "markdown" && format != "csv") issues.push_back({"format", "Debe ser markdown o csv."});
  if (!issues.empty()) http::failValidation(issues);
  return {what, format};
}

// The list entry for one channel: a deleted last message shows a fixed excerpt instead of its
// body, and me is null when the reader is not a member.
json summary(const Channel& c, const std::string& readerId, int64_t unread, const std::optional<Message>& last,
             int64_t waitingOnMe) {
  const Member* me = c.member(readerId);
  json lastMessage = nullptr;
  if (last)
    lastMessage = {{"excerpt", last->deletedAt ? "Mensaje eliminado" : excerpt(last->body.value_or(""), 120)},
                   {"createdAt", isoUtc(last->createdAt)}};
  return {{"id", c.id},
          {"displayTitle", displayTitle(c, readerId)},
          {"lastMessage", lastMessage},
          {"unreadCount", unread},
          {"itemCounts", {{"waitingOnMe", waitingOnMe}}},
          {"me", me ? preferences(*me) : json(nullptr)}};
}

// online is called once per member. A reader who is not a member gets me holding only version 0,
// and lastReadSeq 0.
json channel(const Channel& c, const std::string& readerId, int64_t unread, const std::optional<Awaiting>& awaiting,
             int64_t openItems, bool canAdmin, const Online& online) {
  const Member* me = c.member(readerId);
  json members = json::array();
  for (const auto& m : c.members)
    members.push_back({{"userId", m.userId}, {"displayName", m.displayName}, {"online", online(m.userId)}});
  json me_ = me ? preferences(*me) : json::object();
  me_["version"] = me ? me->version : 0;
  return {{"id", c.id},
          {"version", c.version},
          {"status", c.status},
          {"title", nullable(c.title)},
          {"displayTitle", displayTitle(c, readerId)},
          {"members", members},
          {"lastReadSeq", me ? me->lastReadSeq : 0},
          {"unreadCount", unread},
          {"awaitingReply", awaiting ? json{{"fromUserId", awaiting->fromUserId}, {"hours", awaiting->hours}}
                                     : json(nullptr)},
          {"features",
           {{"tasks", c.tasks}, {"attachments", c.attachments}, {"projects", c.projects},
            {"companyContacts", c.companyContacts}}},
          {"itemCounts", {{"open", openItems}}},
          {"settings", {{"noReplyHours", c.noReplyHours}}},
          {"me", me_},
          {"canAdmin", canAdmin}};
}

// A deleted message keeps its metadata but sends body as null; a reply to a deleted message gets
// an empty excerpt with deleted true. In this writer attachments is always an empty array and
// hiddenAttachmentCount 0.
json message(const Channel& c, const Message& m) {
  json replyTo = nullptr;
  if (m.replyToId)
    replyTo = {{"excerpt", m.replyDeletedAt ? "" : excerpt(m.replyBody.value_or(""), 120)},
               {"deleted", m.replyDeletedAt.has_value()}};
  json converted = nullptr;
  // number falls back to 0 when the converted item's number is absent.
  if (m.convertedItemId) converted = {{"id", *m.convertedItemId}, {"number", m.convertedItemNumber.value_or(0)}};
  json out = {{"id", m.id},
              {"seq", m.seq},
              {"version", m.version},
              {"kind", m.kind},
              {"authorId", nullable(m.authorId)},
              {"authorName", nullable(m.authorName)},
              {"body", m.deletedAt ? json(nullptr) : nullable(m.body)},
              {"createdAt", isoUtc(m.createdAt)},
              {"edited", m.editedAt.has_value()},
              {"deleted", m.deletedAt.has_value()},
              {"mentions", m.mentions},
              {"replyTo", replyTo},
              {"companyId", nullable(m.companyId)},
              {"attachments", json::array()},
              {"hiddenAttachmentCount", 0},
              {"convertedItem", converted},
              {"readByOthers", readByOthers(c, m)}};
  // systemEvent is present only on messages tied to an item; others omit the key rather than
  // sending null.
  if (m.systemItemId) out["systemEvent"] = {{"itemId", *m.systemItemId}};
  return out;
}

// hasMoreBefore comes from the caller; channelSeq reports the channel's lastSeq.
json page(const Channel& c, const std::vector<Message>& items, bool more) {
  json list = json::array();
  for (const auto& m : items) list.push_back(message(c, m));
  return {{"items", list}, {"hasMoreBefore", more}, {"channelSeq", c.lastSeq}};
}

// previousBody is null when the revision row has none.
json revisions(const std::vector<store::Revision>& rows) {
  json out = json::array();
  for (const auto& r : rows)
    out.push_back({{"id", r.id},
                   {"reason", r.reason},
                   {"revisedByName", r.revisedByName},
                   {"revisedAt", isoUtc(r.revisedAt)},
                   {"previousBody", nullable(r.previousBody)}});
  return out;
}

}  // namespace tesela::modules::channel::wire
