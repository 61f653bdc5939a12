#include "modules/channel/wire.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/text.h"
#include "core/timezone.h"
#include "http/scope.h"
#include "modules/channel/texts.h"

namespace tesela::modules::channel::wire {

using nlohmann::json;

namespace {

bool isUuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

std::string uuidField(http::Fields& f, const json& body, const std::string& name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string() || !isUuid(it->get<std::string>())) {
    f.issue(name, "Debe ser un identificador UUID.");
    return {};
  }
  return it->get<std::string>();
}

std::optional<std::string> optionalUuid(http::Fields& f, const json& body, const std::string& name) {
  const auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  return uuidField(f, body, name);
}

std::vector<std::string> uuidList(http::Fields& f, const json& body, const std::string& name, size_t max) {
  std::vector<std::string> out;
  const auto it = body.find(name);
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array() || it->size() > max) {
    f.issue(name, "Debe ser una lista de hasta " + std::to_string(max) + " identificadores.");
    return out;
  }
  for (const auto& v : *it) {
    if (!v.is_string() || !isUuid(v.get<std::string>())) {
      f.issue(name, "Debe ser una lista de identificadores UUID.");
      return {};
    }
    if (std::find(out.begin(), out.end(), v.get<std::string>()) == out.end()) out.push_back(v.get<std::string>());
  }
  return out;
}

std::string messageBody(http::Fields& f, const json& body) {
  std::string text = trim(f.text("body", kBodyMax, 1, texts::kBodyMissing));
  if (text.empty() && body.contains("body") && body["body"].is_string()) f.issue("body", texts::kBodyMissing);
  return text;
}

// "2026-12-15T18:00:00Z", with optional fraction and an offset instead of Z.
std::optional<int64_t> parseInstant(const std::string& s) {
  if (s.size() < 20 || s[10] != 'T') return std::nullopt;
  const auto day = tz::parseDate(s.substr(0, 10));
  if (!day) return std::nullopt;
  auto num = [&](size_t at) -> int {
    if (!std::isdigit(static_cast<unsigned char>(s[at])) || !std::isdigit(static_cast<unsigned char>(s[at + 1])))
      return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
  };
  const int h = num(11), m = num(14), sec = num(17);
  if (s[13] != ':' || s[16] != ':' || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return std::nullopt;
  size_t i = 19;
  int64_t ms = 0;
  if (i < s.size() && s[i] == '.') {
    int digits = 0;
    for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++digits)
      if (digits < 3) ms = ms * 10 + (s[i] - '0');
    if (digits == 0) return std::nullopt;
    for (int d = std::min(digits, 3); d < 3; ++d) ms *= 10;
  }
  int64_t offset = 0;
  if (i < s.size() && s[i] == 'Z' && i + 1 == s.size()) {
    offset = 0;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    const int oh = num(i + 1), om = num(i + 4);
    if (oh < 0 || om < 0 || oh > 14 || om > 59) return std::nullopt;
    offset = (s[i] == '-' ? -1 : 1) * (oh * 60 + om) * 60;
  } else {
    return std::nullopt;
  }
  return ((*day * 86400 + h * 3600 + m * 60 + sec) - offset) * 1000 + ms;
}

std::optional<int64_t> positiveQuery(const http::Context& ctx, const std::string& name) {
  const auto v = ctx.query(name);
  if (!v) return std::nullopt;
  const auto n = parseCursor(*v);
  if (!n || *n < 1) http::failValidation({{name, "Debe ser un número entero positivo."}});
  return n;
}

std::optional<std::string> time(const std::optional<int64_t>& ms) {
  if (!ms) return std::nullopt;
  return isoUtc(*ms);
}

json nullable(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

json preferences(const Member& m) {
  return {{"notifyLevel", m.notifyLevel},
          {"showPreview", m.showPreview},
          {"mutedUntil", nullable(time(m.mutedUntil))}};
}

}  // namespace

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

int64_t readSeq(const http::Context& ctx) {
  http::Fields f(ctx.body());
  const int64_t seq = f.integer("seq");
  if (seq < 0) f.issue("seq", "Debe ser un número entero no negativo.");
  f.done();
  return seq;
}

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
      in.title = title && !isBlank(*title) ? std::optional(trim(*title)) : std::nullopt;
    }
    in.noReplyHours = current.noReplyHours;
    if (const auto* settings = f.object("settings"); settings && settings->contains("noReplyHours")) {
      const auto& hours = (*settings)["noReplyHours"];
      if (!hours.is_number_integer() || hours.get<int64_t>() < 1 || hours.get<int64_t>() > 168)
        f.issue("settings.noReplyHours", texts::kHoursRange);
      else
        in.noReplyHours = hours.get<int64_t>();
    }
  }
  f.done();
  return in;
}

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

ConvertInput readConvert(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  ConvertInput in;
  in.clientRequestId = uuidField(f, body, "clientRequestId");
  in.companyId = uuidField(f, body, "companyId");
  in.title = trim(f.text("title", kTaskTitleMax, 1, texts::kTitleMissing));
  if (in.title.empty() && body.contains("title") && body["title"].is_string()) f.issue("title", texts::kTitleMissing);
  in.priority = body.contains("priority") ? f.oneOf("priority", {"urgent", "high", "medium", "low"}) : "medium";
  f.done();
  return in;
}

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

ExportQuery readExportQuery(const http::Context& ctx) {
  const auto what = ctx.query("what").value_or("");
  const auto format = ctx.query("format").value_or("");
  std::vector<http::Issue> issues;
  if (what != "items" && what != "messages") issues.push_back({"what", "Debe ser items o messages."});
  if (format != "markdown" && format != "csv") issues.push_back({"format", "Debe ser markdown o csv."});
  if (!issues.empty()) http::failValidation(issues);
  return {what, format};
}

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

json message(const Channel& c, const Message& m) {
  json replyTo = nullptr;
  if (m.replyToId)
    replyTo = {{"excerpt", m.replyDeletedAt ? "" : excerpt(m.replyBody.value_or(""), 120)},
               {"deleted", m.replyDeletedAt.has_value()}};
  json converted = nullptr;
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
  if (m.systemItemId) out["systemEvent"] = {{"itemId", *m.systemItemId}};
  return out;
}

json page(const Channel& c, const std::vector<Message>& items, bool more) {
  json list = json::array();
  for (const auto& m : items) list.push_back(message(c, m));
  return {{"items", list}, {"hasMoreBefore", more}, {"channelSeq", c.lastSeq}};
}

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

namespace {

std::optional<Due> readDue(http::Fields& f, const json& v, const std::string& name) {
  if (v.is_null()) return std::nullopt;
  const auto at = v.is_object() && v.contains("at") && v["at"].is_string()
                      ? parseInputTime(v["at"].get<std::string>())
                      : std::nullopt;
  if (!at) {
    f.issue(name + ".at", "Debe ser una fecha y hora ISO 8601.");
    return std::nullopt;
  }
  bool allDay = false;
  if (v.contains("allDay")) {
    if (!v["allDay"].is_boolean()) f.issue(name + ".allDay", "Debe ser verdadero o falso.");
    else allDay = v["allDay"].get<bool>();
  }
  return Due{*at, allDay};
}

std::string itemTitle(http::Fields& f, const json& body) {
  std::string title = trim(f.text("title", kItemTitleMax, 1, texts::kItemTitleMissing));
  if (title.empty() && body.contains("title") && body["title"].is_string()) f.issue("title", texts::kItemTitleMissing);
  return title;
}

std::vector<std::string> assignees(http::Fields& f, const json& body) {
  auto ids = uuidList(f, body, "assigneeIds", 2);
  if (ids.empty() && !(body.contains("assigneeIds") && !body["assigneeIds"].is_array()))
    f.issue("assigneeIds", texts::kAssigneesMissing);
  return ids;
}

std::optional<std::string> reasonText(http::Fields& f, const std::string& name) {
  const auto text = f.optionalText(name, kReasonMax);
  if (!text || isBlank(*text)) return std::nullopt;
  return trim(*text);
}

}  // namespace

ItemInput readItem(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  ItemInput in;
  in.clientRequestId = uuidField(f, body, "clientRequestId");
  in.title = itemTitle(f, body);
  in.companyId = optionalUuid(f, body, "companyId");
  if (body.contains("level")) in.level = f.oneOf("level", {"urgent", "high", "normal", "low"});
  in.assigneeIds = assignees(f, body);
  if (body.contains("due")) in.due = readDue(f, body["due"], "due");
  if (body.contains("status")) in.status = f.oneOf("status", {"new", "in_progress", "waiting_reply", "blocked"});
  in.waitingOnUserId = optionalUuid(f, body, "waitingOnUserId");
  if (in.status == "waiting_reply" && !in.waitingOnUserId) f.issue("waitingOnUserId", texts::kWaitingOnMissing);
  if (in.status != "waiting_reply") in.waitingOnUserId.reset();
  in.blockedReason = reasonText(f, "blockedReason");
  if (in.status == "blocked" && !in.blockedReason) f.issue("blockedReason", texts::kBlockedReasonMissing);
  if (in.status != "blocked") in.blockedReason.reset();
  if (body.contains("placement")) in.placement = f.oneOf("placement", {"top", "bottom"});
  f.done();
  return in;
}

ItemEdit readItemEdit(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  ItemEdit in;
  in.version = f.integer("version");
  if (body.contains("title")) in.title = itemTitle(f, body);
  if (body.contains("description")) {
    const auto text = f.optionalText("description", kItemDescriptionMax);
    in.description = text && !isBlank(*text) ? std::optional(*text) : std::nullopt;
  }
  if (body.contains("companyId")) in.companyId = optionalUuid(f, body, "companyId");
  if (body.contains("level")) in.level = f.oneOf("level", {"urgent", "high", "normal", "low"});
  if (body.contains("assigneeIds")) in.assigneeIds = assignees(f, body);
  if (body.contains("due")) in.due = readDue(f, body["due"], "due");
  if (body.contains("focusWeek")) {
    const auto& v = body["focusWeek"];
    if (v.is_null()) in.focusWeek = std::optional<std::string>();
    else if (v.is_string() && isWeekKey(v.get<std::string>())) in.focusWeek = v.get<std::string>();
    else f.issue("focusWeek", "Debe ser una semana ISO (2026-W51) o null.");
  }
  if (body.contains("links")) {
    if (const auto* links = f.object("links")) {
      for (const char* kind : {"projectId", "companyContactId", "quoteId"})
        if (links->contains(kind) && !(*links)[kind].is_null()) in.otherLinks = true;
      if (links->contains("taskId")) in.taskId = optionalUuid(f, *links, "taskId");
    }
  }
  f.done();
  return in;
}

TransitionInput readTransition(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  TransitionInput in;
  in.version = f.integer("version");
  in.to = f.oneOf("to", {"new", "in_progress", "waiting_reply", "blocked", "done", "discarded"});
  in.reason = reasonText(f, "reason");
  in.waitingOnUserId = optionalUuid(f, body, "waitingOnUserId");
  f.done();
  return in;
}

MoveInput readMove(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  MoveInput in;
  in.version = f.integer("version");
  const auto it = body.find("placement");
  if (it != body.end() && it->is_string() && (*it == "top" || *it == "bottom")) {
    in.placement.kind = it->get<std::string>();
  } else if (it != body.end() && it->is_object() && it->size() == 1 &&
             (it->contains("afterItemId") || it->contains("beforeItemId"))) {
    const bool after = it->contains("afterItemId");
    in.placement.kind = after ? "after" : "before";
    in.placement.itemId = uuidField(f, *it, after ? "afterItemId" : "beforeItemId");
  } else {
    f.issue("placement", "Debe ser top, bottom, {afterItemId} o {beforeItemId}.");
  }
  f.done();
  return in;
}

int64_t readVersion(const http::Context& ctx) {
  http::Fields f(ctx.body());
  const int64_t version = f.integer("version");
  f.done();
  return version;
}

store::ItemFilter readItemFilter(const http::Context& ctx, const std::vector<std::string>& companies) {
  store::ItemFilter q;
  std::vector<http::Issue> issues;
  auto pick = [&](const std::string& name, std::string& into, const std::vector<std::string>& allowed) {
    const auto v = ctx.query(name);
    if (!v) return;
    if (std::find(allowed.begin(), allowed.end(), *v) == allowed.end()) {
      std::string list;
      for (const auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
      issues.push_back({name, "Valor no válido (se admite: " + list + ")."});
      return;
    }
    into = *v;
  };
  pick("view", q.view, {"list", "waiting", "done", "trash"});
  pick("assignee", q.assignee, {"any", "me", "other", "both"});
  pick("sort", q.sort, {"rank", "due", "level", "updated"});
  if (const auto company = ctx.query("company")) {
    if (*company == "all" || *company == "general" ||
        std::find(companies.begin(), companies.end(), *company) != companies.end())
      q.company = *company;
    else
      issues.push_back({"company", "Debe ser all, general o una de tus empresas."});
  }
  if (const auto overdue = ctx.query("overdue")) {
    if (*overdue == "true") q.overdue = true;
    else if (*overdue != "false") issues.push_back({"overdue", "Debe ser true o false."});
  }
  if (const auto week = ctx.query("focusWeek")) {
    if (isWeekKey(*week)) q.focusWeek = *week;
    else issues.push_back({"focusWeek", "Debe ser una semana ISO (2026-W51)."});
  }
  if (!issues.empty()) http::failValidation(issues);
  q.q = http::queryText(ctx, "q", 200);
  return q;
}

CommentInput readComment(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  CommentInput in;
  in.clientRequestId = uuidField(f, body, "clientRequestId");
  in.body = trim(f.text("body", kCommentMax, 1, texts::kCommentMissing));
  if (in.body.empty() && body.contains("body") && body["body"].is_string()) f.issue("body", texts::kCommentMissing);
  if (body.contains("kind")) in.kind = f.oneOf("kind", {"comment", "note"});
  if (body.contains("pinned")) {
    if (!body["pinned"].is_boolean()) f.issue("pinned", "Debe ser verdadero o falso.");
    else in.pinned = body["pinned"].get<bool>();
  }
  // Only notes are pinned.
  if (in.pinned && in.kind != "note") f.issue("pinned", "Solo una nota se puede fijar.");
  f.done();
  return in;
}

int readCommentLimit(const http::Context& ctx) {
  const auto limit = ctx.query("limit");
  if (!limit) return 100;
  const auto n = parseCursor(*limit);
  if (!n || *n < 1 || *n > 100) http::failValidation({{"limit", "Debe ser un número entre 1 y 100."}});
  return static_cast<int>(*n);
}

ItemTaskInput readItemTask(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  ItemTaskInput in;
  in.clientRequestId = uuidField(f, body, "clientRequestId");
  in.companyId = uuidField(f, body, "companyId");
  in.title = trim(f.text("title", kTaskTitleMax, 1, texts::kTitleMissing));
  if (in.title.empty() && body.contains("title") && body["title"].is_string()) f.issue("title", texts::kTitleMissing);
  if (body.contains("priority")) in.priority = f.oneOf("priority", {"urgent", "high", "medium", "low"});
  if (body.contains("assigneeId")) in.assigneeId = optionalUuid(f, body, "assigneeId");
  if (body.contains("due")) in.due = readDue(f, body["due"], "due");
  f.done();
  return in;
}

ReminderInput readReminder(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  ReminderInput in;
  const auto at = body.contains("remindAt") && body["remindAt"].is_string()
                      ? parseInputTime(body["remindAt"].get<std::string>())
                      : std::nullopt;
  if (!at) f.issue("remindAt", "Debe ser una fecha y hora ISO 8601.");
  else in.remindAt = *at;
  in.recipientUserId = uuidField(f, body, "recipientUserId");
  const auto note = f.optionalText("note", kReminderNoteMax);
  if (note && !isBlank(*note)) in.note = trim(*note);
  f.done();
  return in;
}

std::string readReviewKind(const http::Context& ctx) {
  const auto kind = ctx.query("kind").value_or("");
  if (kind != "day_start" && kind != "day_end" && kind != "weekly")
    http::failValidation({{"kind", "Debe ser day_start, day_end o weekly."}});
  return kind;
}

ReviewInput readReview(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  ReviewInput in;
  in.kind = f.oneOf("kind", {"day_start", "day_end", "weekly"});
  in.periodKey = f.text("periodKey", 10);
  const auto summary = f.optionalText("summary", kReviewSummaryMax);
  if (summary && !isBlank(*summary)) in.summary = trim(*summary);
  in.focusItemIds = uuidList(f, body, "focusItemIds", 100);
  if (in.focusItemIds.size() > kFocusMax) f.issue("focusItemIds", texts::kFocusLimit);
  if (!in.focusItemIds.empty() && in.kind != "weekly") f.issue("focusItemIds", "Solo la revisión semanal fija el foco.");
  if (body.contains("version") && !body["version"].is_null()) in.version = f.integer("version");
  f.done();
  return in;
}

json reviewCurrent(const std::string& periodKey, const std::optional<Review>& review,
                   const std::optional<Review>& previous, const std::vector<ReviewGroup>& groups) {
  json out = {{"periodKey", periodKey}, {"review", nullptr}, {"previous", nullptr}};
  if (review)
    out["review"] = {{"summary", nullable(review->summary)},
                     {"version", review->version},
                     {"completedAt", isoUtc(review->completedAt)}};
  if (previous)
    out["previous"] = {{"completedAt", isoUtc(previous->completedAt)}, {"completedBy", previous->completedByName}};
  json list = json::array();
  for (const auto& g : groups) {
    json items = json::array();
    for (const Item* i : g.items)
      items.push_back({{"id", i->id}, {"number", i->number}, {"title", i->title}, {"companyId", nullable(i->companyId)}});
    list.push_back({{"key", g.key}, {"label", g.label}, {"items", items}});
  }
  out["groups"] = list;
  return out;
}

json comment(const ItemComment& k) {
  return {{"id", k.id},
          {"authorName", k.authorName},
          {"createdAt", isoUtc(k.createdAt)},
          {"edited", k.editedAt.has_value()},
          {"deleted", k.deletedAt.has_value()},
          {"kind", k.kind},
          {"body", k.deletedAt ? json(nullptr) : nullable(k.body)}};
}

json comments(const std::vector<ItemComment>& rows) {
  json items = json::array();
  for (const auto& k : rows) items.push_back(comment(k));
  return {{"items", items}};
}

json itemRow(const Item& i, int64_t now) {
  const auto hours = waitingHours(i, now);
  return {{"id", i.id},
          {"number", i.number},
          {"version", i.version},
          {"title", i.title},
          {"status", i.status},
          {"level", i.level},
          {"companyId", nullable(i.companyId)},
          {"assigneeIds", i.assigneeIds},
          {"dueAt", nullable(time(i.dueAt))},
          {"dueAllDay", i.dueAt ? i.dueAllDay : false},
          {"overdue", overdue(i, now)},
          {"waitingOnUserId", nullable(i.status == "waiting_reply" ? i.waitingOnUserId : std::nullopt)},
          {"waitingHours", hours ? json(*hours) : json(nullptr)},
          {"waitingAnswered", i.status == "waiting_reply" && i.waitingAnswered},
          {"blockedReason", nullable(i.status == "blocked" ? i.blockedReason : std::nullopt)},
          {"unseen", i.unseen},
          {"attachmentCount", 0},
          {"commentCount", i.commentCount},
          {"createdBy", i.createdBy},
          {"focusWeek", nullable(i.focusWeek)}};
}

json itemDetail(const Item& i, int64_t now, const std::vector<std::string>& transitions, const ItemExtras& extras) {
  json out = itemRow(i, now);
  json task = nullptr;
  if (i.taskId)
    task = {{"id", *i.taskId},
            {"label", extras.taskAccessible ? json(extras.taskTitle.value_or("")) : json(nullptr)},
            {"accessible", extras.taskAccessible}};
  json activity = json::array();
  for (const auto& a : extras.activity)
    activity.push_back({{"id", a.id}, {"createdAt", isoUtc(a.createdAt)}, {"summary", a.summary}});
  out["description"] = nullable(i.description);
  out["deletedAt"] = nullable(time(i.deletedAt));
  out["allowedTransitions"] = transitions;
  out["links"] = {{"project", nullptr}, {"companyContact", nullptr}, {"quote", nullptr}, {"task", task}};
  json pinned = json::array();
  for (const auto& k : extras.pinned)
    pinned.push_back({{"id", k.id}, {"authorName", k.authorName}, {"body", k.body.value_or("")}});
  out["pinnedNotes"] = pinned;
  out["attachments"] = json::array();
  out["hiddenAttachmentCount"] = 0;
  json reminders = json::array();
  for (const auto& r : extras.reminders)
    reminders.push_back({{"id", r.id},
                         {"status", r.status},
                         {"recipientUserId", r.recipientUserId},
                         {"remindAt", isoUtc(r.remindAt)},
                         {"note", nullable(r.note)}});
  out["reminders"] = reminders;
  out["recentActivity"] = activity;
  return out;
}

json itemPage(const std::vector<Item>& items, int64_t now) {
  json list = json::array();
  for (const auto& i : items) list.push_back(itemRow(i, now));
  return {{"items", list}};
}

json itemCounts(const std::vector<store::ItemTally>& tallies, const std::vector<std::string>& companies) {
  int64_t open = 0, waiting = 0;
  json tabs = json::array();
  auto of = [&](const std::optional<std::string>& company) {
    for (const auto& t : tallies)
      if (t.companyId == company) return t;
    return store::ItemTally{company, 0, 0};
  };
  for (const auto& t : tallies)
    if (!t.companyId || std::find(companies.begin(), companies.end(), *t.companyId) != companies.end()) {
      open += t.open;
      waiting += t.waiting;
    }
  tabs.push_back({{"key", "all"}, {"open", open}, {"waiting", waiting}});
  const auto general = of(std::nullopt);
  tabs.push_back({{"key", "general"}, {"open", general.open}, {"waiting", general.waiting}});
  for (const auto& c : companies) {
    const auto t = of(c);
    tabs.push_back({{"key", c}, {"open", t.open}, {"waiting", t.waiting}});
  }
  return {{"tabs", tabs}};
}

}  // namespace tesela::modules::channel::wire
