/*
 * Translates HTTP requests of the tasks module into checked inputs, and tasks into JSON answers.
 * The readers collect field problems in a Fields object or an issue list and report them together
 * through done or failValidation, rather than stopping at the first one. Optional fields keep
 * three states (absent, null, value), so an edit can tell "leave as is" from "clear". On the way
 * out, writeTask renders every task shape, and the list and board writers add cursors built from
 * the same sort keys that readListPosition and readColumnQuery decode on the next request.
 */
#include "modules/work/wire.h"

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/text.h"
#include "core/timezone.h"
#include "http/json_writer.h"
#include "http/scope.h"
#include "modules/work/texts.h"

namespace tesela::modules::work::wire {
namespace {

using http::Fields;
using nlohmann::json;

// `due`: null, or {date, time?} on the Mexico City calendar.
std::optional<Due> readDue(const json& body, Fields& f) {
  auto it = body.find("due");
  // An absent due returns nullopt, while null returns an empty Due, so the caller can tell
  // "unchanged" from "cleared".
  if (it == body.end()) return std::nullopt;
  Due d;
  if (it->is_null()) return d;
  if (!it->is_object()) {
    f.issue("due", "Debe ser un objeto con date y time, o null.");
    return std::nullopt;
  }
  auto date = it->find("date");
  std::optional<int64_t> day;
  if (date != it->end() && date->is_string()) day = tz::parseDate(date->get<std::string>());
  if (!day) {
    f.issue("due.date", "La fecha no es válida.");
    return std::nullopt;
  }
  auto time = it->find("time");
  int minutes = 0;
  // Without a time the due counts as all day and is pinned at minute 0 of that day; a given time,
  // such as "14:30", gives 870 minutes and clears allDay.
  d.allDay = true;
  if (time != it->end() && !time->is_null()) {
    auto m = time->is_string() ? tz::parseTime(time->get<std::string>()) : std::nullopt;
    if (!m) {
      f.issue("due.time", "La hora no es válida (HH:MM).");
      return std::nullopt;
    }
    minutes = *m;
    d.allDay = false;
  }
  d.day = day;
  d.at = tz::instantOf(*day, minutes);
  return d;
}

// A nullable id field: absent, null, or a string.
std::optional<std::optional<std::string>> readNullableId(const json& body, const std::string& name, Fields& f) {
  auto it = body.find(name);
  // Absent yields an empty outer optional, null an engaged outer with an empty inner, and a bad
  // value also yields the empty outer after recording an issue.
  if (it == body.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::string>();
  // The 64 limit counts bytes of the string, not characters.
  if (!it->is_string() || it->get_ref<const std::string&>().empty() || it->get_ref<const std::string&>().size() > 64) {
    f.issue(name, "Identificador no válido.");
    return std::nullopt;
  }
  return std::optional<std::string>(it->get<std::string>());
}

// Collapses absent and null into one empty value, for creation where both mean "not set".
std::optional<std::string> flatten(const std::optional<std::optional<std::string>>& v) {
  return v ? *v : std::nullopt;
}

bool allowed(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

void readStatuses(const std::string& v, store::Filter& filter, std::vector<http::Issue>& issues) {
  std::set<std::string> wanted;
  size_t pos = 0;
  // Using <= gives a last pass for the segment after the final comma, so an empty string or a
  // trailing comma yields an empty segment, which fails the allow-list. For "pending,done" the
  // passes read "pending" (pos 0 to 7) and "done" (pos 8 to 12), then pos 13 ends the loop.
  while (pos <= v.size()) {
    size_t end = v.find(',', pos);
    if (end == std::string::npos) end = v.size();
    const std::string s = trim(v.substr(pos, end - pos));
    if (!allowed(kStatuses, s)) {
      issues.push_back({"status", "Estado no válido: " + s.substr(0, 20) + "."});
      // Stops at the first bad name; the set read so far is still stored, but the caller then
      // fails validation because issues is not empty.
      break;
    }
    wanted.insert(s);
    pos = end + 1;
  }
  filter.statuses = std::move(wanted);
}

// Counted in characters once trimmed, as the contract's maxLength counts them.
constexpr size_t kTitleMaxLength = 200;

}  // namespace

Grants grantsOf(const http::Context& ctx, const std::string& companyId) {
  const auto& p = *ctx.principal;
  // Aggregate initialisation: the three checks go to Grants' members in declaration order, read,
  // update, admin.
  return {http::holds(p, companyId, "tasks:read"), http::holds(p, companyId, "tasks:update"),
          http::holds(p, companyId, "tasks:admin")};
}

bool wantsTrash(const http::Context& ctx) {
  const auto trash = http::queryText(ctx, "trash", 8);
  // Only the exact text "true" counts; any other value means false without an error, unlike the
  // checked trash parameter of the list filter.
  return trash && *trash == "true";
}

store::Filter readFilter(const http::Context& ctx, bool list) {
  store::Filter f;
  f.list = list;
  std::vector<http::Issue> issues;
  f.projectId = http::queryText(ctx, "projectId", 64);
  if (auto v = http::queryText(ctx, "assigneeId", 64)) {
    using A = store::Filter::Assignee;
    // "none" and "no_access" select those cases, and any other value filters by person; "me" is
    // replaced by the caller's own id, while the other values are stored as given.
    f.assignee = *v == "none" ? A::None : *v == "no_access" ? A::NoAccess : A::Person;
    f.assigneeId = *v == "me" ? ctx.userId() : *v;
  }
  if (auto v = http::queryText(ctx, "priority", 16)) {
    if (!allowed(kPriorities, *v)) issues.push_back({"priority", "Prioridad no válida."});
    else f.priority = v;
  }
  if (auto v = http::queryText(ctx, "due", 16)) {
    if (!allowed({"overdue", "today", "week", "none"}, *v))
      issues.push_back({"due", "Valor no válido (se admite: overdue, today, week, none)."});
    else f.due = v;
  }
  f.text = http::queryText(ctx, "q", 200);
  // The trash and status parameters apply to the list alone, so the board ignores them.
  if (list) {
    const auto trash = http::queryText(ctx, "trash", 8);
    if (trash && *trash != "true" && *trash != "false") issues.push_back({"trash", "Debe ser true o false."});
    f.trash = trash && *trash == "true";
    if (auto v = http::queryText(ctx, "status", 100)) readStatuses(*v, f, issues);
  }
  // Every bad parameter is gathered first and reported in one validation failure.
  if (!issues.empty()) http::failValidation(issues);
  return f;
}

std::optional<store::ListPosition> readListPosition(const http::PageRequest& page) {
  // The cursor parts are priority rank, due time and id, in the order listPage writes them into
  // nextCursor.
  auto at = page.position<int64_t, int64_t, std::string>();
  if (!at) return std::nullopt;
  return store::ListPosition{std::get<0>(*at), std::get<1>(*at), std::get<2>(*at)};
}

ColumnQuery readColumnQuery(const http::Context& ctx) {
  ColumnQuery q;
  const auto status = http::queryText(ctx, "status", 16);
  if (!status || !allowed(kStatuses, *status))
    http::failValidation({{"status", "Indica la columna: pending, in_progress, blocked, done o cancelled."}});
  q.status = *status;
  // The page size defaults to and is capped at kBoardColumnLimit, and the cursor holds rank and id
  // as writeCards writes them.
  const auto page = http::readPage(ctx, kBoardColumnLimit, kBoardColumnLimit);
  q.limit = page.limit;
  if (auto at = page.position<int64_t, std::string>()) q.after = store::BoardPosition{std::get<0>(*at), std::get<1>(*at)};
  return q;
}

NewTaskInput readNewTask(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  NewTaskInput in;
  in.title = trim(f.text("title", 2000, 1, texts::kTitleMissing));
  // The field reader rejects an empty string itself, so this catches a title of only blanks, which
  // trimming turns empty.
  if (in.title.empty() && body.contains("title") && body["title"].is_string() && !body["title"].get<std::string>().empty())
    f.issue("title", texts::kTitleMissing);
  // The raw title may reach 2000, but the trimmed one is held to 200 characters, counted by
  // textLength rather than bytes.
  if (http::textLength(in.title) > kTitleMaxLength) f.issue("title", "Debe tener como máximo 200 caracteres.");
  in.description = f.optionalText("description", 20000);
  if (body.contains("priority") && !body["priority"].is_null()) in.priority = f.oneOf("priority", kPriorities);
  if (body.contains("taskType") && !body["taskType"].is_null()) {
    if (!body["taskType"].is_string()) f.issue("taskType", "Debe ser texto.");
    else in.taskType = body["taskType"].get<std::string>();
  }
  in.assigneeId = flatten(readNullableId(body, "assigneeId", f));
  in.projectId = flatten(readNullableId(body, "projectId", f));
  in.parentId = flatten(readNullableId(body, "parentTaskId", f));
  // An absent, null or invalid due all become an empty Due here; an invalid one has already
  // recorded an issue.
  in.due = readDue(body, f).value_or(Due{});
  f.done();
  return in;
}

EditInput readEdit(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  EditInput in;
  in.version = f.integer("version");
  auto& e = in.edit;
  // Each edit field is set only when its key is present, so an absent key leaves the task's value
  // untouched.
  if (body.contains("title")) {
    e.title = trim(f.text("title", 2000));
    if (e.title->empty()) f.issue("title", texts::kTitleEmpty);
    else if (http::textLength(*e.title) > kTitleMaxLength) f.issue("title", "Debe tener como máximo 200 caracteres.");
  }
  // A present description that yields no text is stored as the empty string, which clears the
  // description.
  if (body.contains("description")) e.description = f.optionalText("description", 20000).value_or("");
  if (body.contains("priority")) e.priority = f.oneOf("priority", kPriorities);
  // These keep all three states, so null clears the assignee, project or due, and an absent key
  // keeps them.
  e.assigneeId = readNullableId(body, "assigneeId", f);
  e.projectId = readNullableId(body, "projectId", f);
  e.due = readDue(body, f);
  f.done();
  return in;
}

CommandInput readCommand(const http::Context& ctx, const std::string& name) {
  const json& body = ctx.body();
  Fields f(body);
  CommandInput in;
  in.version = f.integer("version");
  auto& c = in.command;
  c.name = name;
  if (name == "block" || name == "cancel" || name == "reopen") {
    c.reason = trim(f.text("reason", 1000, 1, texts::kReasonMissing));
    // A reason sent as blanks trims to empty and gets the same message as a missing one.
    if (c.reason.empty() && body.contains("reason")) f.issue("reason", texts::kReasonMissing);
  }
  // Unblocking may name only pending or in_progress; without "to" unblockTo stays unset.
  if (name == "unblock" && body.contains("to") && !body["to"].is_null()) c.unblockTo = f.oneOf("to", {"pending", "in_progress"});
  if (name == "complete") {
    c.assigneeId = readNullableId(body, "assigneeId", f);
    // A blank evidence note counts as no note at all.
    if (auto n = f.optionalText("evidenceNote", 5000); n && !isBlank(*n)) c.evidenceNote = trim(*n);
  }
  if (name == "cancel" && body.contains("cascade")) {
    if (!body["cascade"].is_boolean()) f.issue("cascade", "Debe ser verdadero o falso.");
    else c.cascade = body["cascade"].get<bool>();
  }
  f.done();
  return in;
}

MoveInput readMove(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  MoveInput in;
  in.version = f.integer("version");
  auto before = readNullableId(body, "beforeTaskId", f);
  auto after = readNullableId(body, "afterTaskId", f);
  // Both keys must be present, though either may be null; presence is checked on the outer
  // optional.
  if (!before) f.issue("beforeTaskId", "Este campo es obligatorio.");
  if (!after) f.issue("afterTaskId", "Este campo es obligatorio.");
  f.done();
  in.beforeTaskId = *before;
  in.afterTaskId = *after;
  return in;
}

EvidenceRuleInput readEvidenceRule(const http::Context& ctx) {
  const json& body = ctx.body();
  Fields f(body);
  EvidenceRuleInput in;
  in.version = f.integer("version");
  if (!body.contains("requiresEvidence") || !body["requiresEvidence"].is_boolean())
    f.issue("requiresEvidence", "Debe ser verdadero o falso.");
  f.done();
  in.requiresEvidence = body["requiresEvidence"].get<bool>();
  return in;
}

Versioned readVersion(const http::Context& ctx) {
  Fields f(ctx.body());
  Versioned in{f.integer("version")};
  f.done();
  return in;
}

enum class Shape { Record, Card };

// A task as every answer shows it, written once for the lists and the single records. A board card
// leaves out what only the detail shows, the description above all, which may run to 20,000 characters.
void writeTask(http::JsonWriter& w, const http::Context& ctx, const Task& t, Shape shape = Shape::Record) {
  const bool record = shape == Shape::Record;
  // Turns optional milliseconds into an ISO UTC string, passing an absent time through as null.
  const auto time = [](const std::optional<int64_t>& ms) { return ms ? std::optional(isoUtc(*ms)) : std::nullopt; };
  w.beginObject()
      .field("id", t.id)
      .field("companyId", t.companyId)
      .field("title", t.title);
  if (record) w.field("description", t.description);
  w.field("status", t.status)
      .field("priority", t.priority)
      .field("projectId", t.projectId);
  // A restricted project's name stays with those who see the project; its tasks still reach their people.
  w.key("project");
  // The project object needs both an id and a name, and a restricted project also needs the viewer
  // to have seen it or to hold projects:admin in the task's company. Otherwise it is null, while
  // projectId above is still written.
  if (t.projectId && t.projectName &&
      (t.projectConfidentiality != std::optional<std::string>("restricted") || t.projectSeen ||
       http::holds(*ctx.principal, t.companyId, "projects:admin")))
    w.beginObject().field("id", *t.projectId).field("code", t.projectCode.value_or("")).field("name", *t.projectName).endObject();
  else
    w.null();
  w.field("parentTaskId", t.parentId);
  w.key("assignee");
  if (t.assigneeId)
    w.beginObject()
        .field("id", *t.assigneeId)
        .field("displayName", t.assigneeName.value_or(""))
        .field("hasAccess", t.assigneeHasAccess)
        .endObject();
  else
    w.null();
  w.field("dueAt", time(t.dueAt))
      .field("dueAllDay", t.dueAllDay)
      .field("isOverdue", isOverdue(t, ctx.now));
  // Cards leave out the task type, evidence note, cancel reason and the timestamps, along with the
  // description.
  if (record) w.field("taskType", t.taskType).field("taskTypeName", t.taskTypeName);
  w.field("requiresEvidence", t.requiresEvidence).field("hasEvidence", hasEvidence(t));
  if (record) w.field("evidenceNote", t.evidenceNote);
  w.key("subtaskCounts").beginObject().field("total", t.subTotal).field("open", t.subOpen).endObject();
  w.field("commentCount", t.comments).field("blockedReason", t.blockedReason);
  if (record)
    w.field("cancelledReason", t.cancelledReason)
        .field("deletedAt", time(t.deletedAt))
        .field("createdAt", isoUtc(t.createdAt))
        .field("updatedAt", isoUtc(t.updatedAt));
  w.field("version", t.version)
      .field("allowedActions", allowedActions(grantsOf(ctx, t.companyId), t))
      .endObject();
}

json task(const http::Context& ctx, const Task& t) {
  http::JsonWriter w;
  writeTask(w, ctx, t);
  // Parsed back into a json value so that detail can add the subtasks array to it.
  return json::parse(w.take());
}

json detail(const http::Context& ctx, const Task& t, const std::vector<Task>& subtasks) {
  json out = task(ctx, t);
  json subs = json::array();
  for (const auto& s : subtasks) subs.push_back(task(ctx, s));
  out["subtasks"] = std::move(subs);
  return out;
}

std::string listPage(const http::Context& ctx, std::vector<Task>& rows, int limit) {
  // The store returns up to limit + 1 rows; with limit 50 and 51 rows, the 51st is dropped and the
  // cursor comes from the 50th, so the next page starts right after it.
  const bool more = static_cast<int>(rows.size()) > limit;
  if (more) rows.resize(limit);
  http::JsonWriter w;
  w.beginObject().key("items").beginArray();
  for (const auto& t : rows) writeTask(w, ctx, t);
  w.endArray().key("nextCursor");
  if (more) {
    const auto last = store::positionOf(rows.back());
    w.value(http::nextCursor(last.priorityRank, last.dueAt, last.id));
  } else
    w.null();
  w.endObject();
  return w.take();
}

namespace {
void writeCards(http::JsonWriter& w, const http::Context& ctx, const store::BoardColumn& c) {
  w.key("items").beginArray();
  for (const auto& t : c.cards) writeTask(w, ctx, t, Shape::Card);
  w.endArray().key("nextCursor");
  // The cursor is the last shown card's rank and id, which readColumnQuery decodes as the column's
  // next starting place.
  if (c.more) w.value(http::nextCursor(c.cards.back().rank, c.cards.back().id));
  else w.null();
}
}  // namespace

std::string board(const http::Context& ctx, const std::vector<store::BoardColumn>& columns) {
  http::JsonWriter w;
  w.beginObject().key("columns").beginArray();
  for (const auto& c : columns) {
    w.beginObject().field("status", c.status);
    writeCards(w, ctx, c);
    const auto shown = static_cast<int64_t>(c.cards.size());
    // hiddenCount is the cards past this page: a total of 73 with 50 shown gives 23.
    w.field("total", c.total).field("hiddenCount", c.total - shown).endObject();
  }
  w.endArray().endObject();
  return w.take();
}

// A later page of one column has no total or hiddenCount, since the store counts the total on the
// first page only.
std::string boardPage(const http::Context& ctx, const store::BoardColumn& column) {
  http::JsonWriter w;
  w.beginObject();
  writeCards(w, ctx, column);
  w.endObject();
  return w.take();
}

json assignees(const std::vector<store::Person>& people) {
  json items = json::array();
  for (const auto& p : people) items.push_back({{"id", p.id}, {"displayName", p.displayName}});
  return {{"items", std::move(items)}};
}

json taskTypes(const std::vector<store::TaskType>& types) {
  json items = json::array();
  for (const auto& t : types) items.push_back({{"key", t.key}, {"name", t.name}, {"requiresEvidence", t.requiresEvidence}});
  return {{"items", std::move(items)}};
}

}  // namespace tesela::modules::work::wire
