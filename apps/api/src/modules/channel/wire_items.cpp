/*
 * Reads the pending-item, comment, task, reminder and review requests of the channel and writes
 * their answers. Body readers follow the same pattern as wire.cpp: one http::Fields per body,
 * field helpers that record issues and return a fallback, and f.done() after every field. Query
 * readers gather Issue lists and call http::failValidation once. Item rows go through writeItemRow
 * with http::JsonWriter, shared by the single-item answers and the streamed item page, so a row
 * has the same keys in both.
 */
#include "http/json_writer.h"
#include "modules/channel/wire.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/text.h"
#include "core/timezone.h"
#include "http/scope.h"
#include "modules/channel/files.h"
#include "modules/channel/texts.h"
#include "modules/channel/wire_fields.h"

// Requests and answers of the channel's items.
namespace tesela::modules::channel::wire {

using nlohmann::json;
using namespace detail;

namespace {

// null means no due date. Otherwise at must be a string that parseInputTime accepts; a failure
// records name.at and drops the whole due, even if allDay was fine.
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
  // A non-boolean allDay records an issue, but the due is still returned with allDay false.
  if (v.contains("allDay")) {
    if (!v["allDay"].is_boolean()) f.issue(name + ".allDay", "Debe ser verdadero o falso.");
    else allDay = v["allDay"].get<bool>();
  }
  return Due{*at, allDay};
}

// Same trimmed-blank check as messageBody in wire.cpp: a title of spaces passes the minimum length
// but trims to empty.
std::string itemTitle(http::Fields& f, const json& body) {
  std::string title = trim(f.text("title", kItemTitleMax, 1, texts::kItemTitleMissing));
  if (title.empty() && body.contains("title") && body["title"].is_string()) f.issue("title", texts::kItemTitleMissing);
  return title;
}

std::vector<std::string> assignees(http::Fields& f, const json& body) {
  // At most two assignees.
  auto ids = uuidList(f, body, "assigneeIds", 2);
  // An empty result also gets kAssigneesMissing, including an empty array or one that uuidList
  // rejected; it is skipped only when the field holds a non-array value.
  if (ids.empty() && !(body.contains("assigneeIds") && !body["assigneeIds"].is_array()))
    f.issue("assigneeIds", texts::kAssigneesMissing);
  return ids;
}

// Blank text counts as no reason; otherwise it is trimmed.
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
  // done and discarded are not accepted at creation.
  if (body.contains("status")) in.status = f.oneOf("status", {"new", "in_progress", "waiting_reply", "blocked"});
  // status must be read before these checks, since which companion field is required and kept
  // depends on it. Example: status blocked with a waitingOnUserId keeps blockedReason and drops
  // the waiting id.
  in.waitingOnUserId = optionalUuid(f, body, "waitingOnUserId");
  if (in.status == "waiting_reply" && !in.waitingOnUserId) f.issue("waitingOnUserId", texts::kWaitingOnMissing);
  if (in.status != "waiting_reply") in.waitingOnUserId.reset();
  in.blockedReason = reasonText(f, "blockedReason");
  if (in.status == "blocked" && !in.blockedReason) f.issue("blockedReason", texts::kBlockedReasonMissing);
  if (in.status != "blocked") in.blockedReason.reset();
  // Creation takes only top or bottom; relative placement is read by readMove.
  if (body.contains("placement")) in.placement = f.oneOf("placement", {"top", "bottom"});
  f.done();
  return in;
}

ItemEdit readItemEdit(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  ItemEdit in;
  in.version = f.integer("version");
  // Only keys present in the body are set, so an absent key leaves its optional empty.
  if (body.contains("title")) in.title = itemTitle(f, body);
  if (body.contains("description")) {
    const auto text = f.optionalText("description", kItemDescriptionMax);
    // A blank description clears it; unlike the title, a kept description is not trimmed.
    in.description = text && !isBlank(*text) ? std::optional(*text) : std::nullopt;
  }
  if (body.contains("companyId")) in.companyId = optionalUuid(f, body, "companyId");
  if (body.contains("level")) in.level = f.oneOf("level", {"urgent", "high", "normal", "low"});
  if (body.contains("assigneeIds")) in.assigneeIds = assignees(f, body);
  if (body.contains("due")) in.due = readDue(f, body["due"], "due");
  if (body.contains("focusWeek")) {
    const auto& v = body["focusWeek"];
    // null clears the focus week; a string must pass isWeekKey.
    if (v.is_null()) in.focusWeek = std::optional<std::string>();
    else if (v.is_string() && isWeekKey(v.get<std::string>())) in.focusWeek = v.get<std::string>();
    else f.issue("focusWeek", "Debe ser una semana ISO (2026-W51) o null.");
  }
  if (body.contains("links")) {
    if (const auto* links = f.object("links")) {
      // A non-null project, contact or quote id only raises otherLinks; the ids themselves are not
      // read.
      for (const char* kind : {"projectId", "companyContactId", "quoteId"})
        if (links->contains(kind) && !(*links)[kind].is_null()) in.otherLinks = true;
      // taskId is the only link read: null clears it, and a bad id records an issue under the name
      // taskId.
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
  // Every status can be the target here, including done and discarded; this reader does not check
  // whether the move is allowed.
  in.to = f.oneOf("to", {"new", "in_progress", "waiting_reply", "blocked", "done", "discarded"});
  // reason and waitingOnUserId are optional whatever the target; readItem's status-dependent rules
  // are not applied here.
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
  // Accepted forms are the strings top or bottom, or an object with exactly one key, afterItemId
  // or beforeItemId. {afterItemId: id} gives kind after; an object with both keys has size 2 and
  // is refused.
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

std::vector<std::string> readDocumentIds(const http::Context& ctx) {
  const json& body = ctx.body();
  http::Fields f(body);
  auto ids = uuidList(f, body, "documentIds", 10);
  // An absent key gets the required message; any present value that yields no ids, such as an
  // empty array, null or a list with a bad id, gets the at-least-one message.
  if (ids.empty() && body.contains("documentIds")) f.issue("documentIds", "Elige al menos un documento.");
  else if (!body.contains("documentIds")) f.issue("documentIds", "Es obligatorio.");
  f.done();
  return ids;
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
  // Sets into only when the value is in allowed; otherwise it adds an issue listing them, so
  // view=archive gives the text ending in list, waiting, done, trash. Absent parameters leave the
  // filter's defaults.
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
  // company accepts all, general or one of the reader's companies passed in by the caller.
  if (const auto company = ctx.query("company")) {
    if (*company == "all" || *company == "general" ||
        std::find(companies.begin(), companies.end(), *company) != companies.end())
      q.company = *company;
    else
      issues.push_back({"company", "Debe ser all, general o una de tus empresas."});
  }
  if (const auto overdue = ctx.query("overdue")) {
    // Only true sets overdue; false is accepted and leaves the default.
    if (*overdue == "true") q.overdue = true;
    else if (*overdue != "false") issues.push_back({"overdue", "Debe ser true o false."});
  }
  if (const auto week = ctx.query("focusWeek")) {
    if (isWeekKey(*week)) q.focusWeek = *week;
    else issues.push_back({"focusWeek", "Debe ser una semana ISO (2026-W51)."});
  }
  // All issues go to failValidation together; q is read, with a 200 limit, only after the other
  // parameters pass.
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
  // The default and the upper bound are both 100.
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
  // An absent assigneeId leaves the outer optional empty, while null gives an inner nullopt; due
  // follows the same rule through readDue.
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
  // This reader only parses remindAt; it does not compare it with the current time.
  if (!at) f.issue("remindAt", "Debe ser una fecha y hora ISO 8601.");
  else in.remindAt = *at;
  in.recipientUserId = uuidField(f, body, "recipientUserId");
  const auto note = f.optionalText("note", kReminderNoteMax);
  // A blank note is dropped; a kept note is trimmed.
  if (note && !isBlank(*note)) in.note = trim(*note);
  f.done();
  return in;
}

std::string readReviewKind(const http::Context& ctx) {
  // An absent kind is read as empty and refused.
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
  // periodKey is taken as text of at most 10 characters; its format is not checked here.
  in.periodKey = f.text("periodKey", 10);
  const auto summary = f.optionalText("summary", kReviewSummaryMax);
  if (summary && !isBlank(*summary)) in.summary = trim(*summary);
  // uuidList caps the list at 100, then kFocusMax sets the tighter limit with its own message.
  in.focusItemIds = uuidList(f, body, "focusItemIds", 100);
  if (in.focusItemIds.size() > kFocusMax) f.issue("focusItemIds", texts::kFocusLimit);
  // Focus ids are allowed only when kind is weekly.
  if (!in.focusItemIds.empty() && in.kind != "weekly") f.issue("focusItemIds", "Solo la revisión semanal fija el foco.");
  if (body.contains("version") && !body["version"].is_null()) in.version = f.integer("version");
  f.done();
  return in;
}

json reviewCurrent(const std::string& periodKey, const std::optional<Review>& review,
                   const std::optional<Review>& previous, const std::vector<ReviewGroup>& groups) {
  // review and previous start as null and are filled only when present; groups is always an array.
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

// A deleted comment keeps its metadata but sends body as null.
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

void writeItemRow(http::JsonWriter& w, const Item& i, int64_t now) {
  // Status-specific fields appear only when they apply: waitingOnUserId and waitingAnswered for
  // waiting_reply, blockedReason for blocked, and dueAllDay is false without a due. waitingHours
  // and overdue depend on now, so the same item reads differently at different times.
  const auto hours = waitingHours(i, now);
  w.beginObject()
      .field("id", i.id)
      .field("number", i.number)
      .field("version", i.version)
      .field("title", i.title)
      .field("status", i.status)
      .field("level", i.level)
      .field("companyId", i.companyId)
      .field("assigneeIds", i.assigneeIds)
      .field("dueAt", time(i.dueAt))
      .field("dueAllDay", i.dueAt ? i.dueAllDay : false)
      .field("overdue", overdue(i, now))
      .field("waitingOnUserId", i.status == "waiting_reply" ? i.waitingOnUserId : std::nullopt)
      .field("waitingHours", hours)
      .field("waitingAnswered", i.status == "waiting_reply" && i.waitingAnswered)
      .field("blockedReason", i.status == "blocked" ? i.blockedReason : std::nullopt)
      .field("unseen", i.unseen)
      .field("attachmentCount", i.attachmentCount)
      .field("commentCount", i.commentCount)
      .field("createdBy", i.createdBy)
      .field("focusWeek", i.focusWeek)
      .endObject();
}

// Writes the row as text and parses it back, so itemDetail can add keys to a json object that
// matches itemPage's rows.
json itemRow(const Item& i, int64_t now) {
  http::JsonWriter w;
  writeItemRow(w, i, now);
  return json::parse(w.take());
}

json itemDetail(const Item& i, int64_t now, const std::vector<std::string>& transitions, const ItemExtras& extras) {
  json out = itemRow(i, now);
  json task = nullptr;
  // An inaccessible task still shows its id and accessible false, but its label is null.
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
  // Project, contact and quote links are always null; only the task link is filled.
  out["links"] = {{"project", nullptr}, {"companyContact", nullptr}, {"quote", nullptr}, {"task", task}};
  json pinned = json::array();
  for (const auto& k : extras.pinned)
    pinned.push_back({{"id", k.id}, {"authorName", k.authorName}, {"body", k.body.value_or("")}});
  out["pinnedNotes"] = pinned;
  // Without files, attachments is an empty array and the hidden count is 0.
  out["attachments"] = extras.files ? extras.files->list : json::array();
  out["hiddenAttachmentCount"] = extras.files ? extras.files->hidden : 0;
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

std::string itemPage(const std::vector<Item>& items, int64_t now, const std::optional<std::string>& nextCursor) {
  http::JsonWriter w;
  // Streams every row into one writer, with no json tree per row.
  w.beginObject().key("items").beginArray();
  for (const auto& i : items) writeItemRow(w, i, now);
  w.endArray().field("nextCursor", nextCursor).endObject();
  return w.take();
}

json itemCounts(const std::vector<store::ItemTally>& tallies, const std::vector<std::string>& companies) {
  int64_t open = 0, waiting = 0;
  json tabs = json::array();
  // Returns the first tally for a company, or zeros when it has none, so every tab is present.
  auto of = [&](const std::optional<std::string>& company) {
    for (const auto& t : tallies)
      if (t.companyId == company) return t;
    return store::ItemTally{company, 0, 0};
  };
  // The all tab sums General and the reader's own companies only, leaving out tallies for other
  // companies. Example: tallies General 2/1, A 3/0, B 5/2 with companies [A] give all 5/1.
  for (const auto& t : tallies)
    if (!t.companyId || std::find(companies.begin(), companies.end(), *t.companyId) != companies.end()) {
      open += t.open;
      waiting += t.waiting;
    }
  tabs.push_back({{"key", "all"}, {"open", open}, {"waiting", waiting}});
  const auto general = of(std::nullopt);
  tabs.push_back({{"key", "general"}, {"open", general.open}, {"waiting", general.waiting}});
  // One tab per company in the caller's order, even for a company with no tally.
  for (const auto& c : companies) {
    const auto t = of(c);
    tabs.push_back({{"key", c}, {"open", t.open}, {"waiting", t.waiting}});
  }
  return {{"tabs", tabs}};
}

}  // namespace tesela::modules::channel::wire
