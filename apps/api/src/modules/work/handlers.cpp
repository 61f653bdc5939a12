/*
 * Serves the task endpoints, and also the task creation that other modules call. Each single-task
 * handler starts with load, which answers not found when the task is missing or its company may
 * not be read. Changes then check a further permission and the version, write through store,
 * record activity and audit, and reply with the task read again by reload. Listings pass their
 * tasks through markSeen, which sets projectSeen for restricted projects with at most one look-up.
 */
#include "modules/work/handlers.h"
#include "modules/work/notices.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/timezone.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/activity/module.h"
#include "modules/attachments/module.h"
#include "modules/documents/module.h"
#include "modules/comments/module.h"
#include "modules/work/module.h"
#include "modules/work/projects.h"
#include "modules/work/store.h"
#include "modules/work/texts.h"
#include "modules/work/wire.h"

namespace tesela::modules::work::handlers {

using http::Context;

Task load(App& app, const Context& ctx, const std::string& id) {
  auto t = store::find(app.db.connection(), id);
  if (!t) http::failNotFound();
  // Refusal::NotFound makes a task of a company the person cannot read look the same as a missing
  // one.
  http::requirePermission(ctx, t->companyId, kRead, http::Refusal::NotFound);
  return *t;
}

// Tasks of a restricted project name it to its owner and members as well as to the direction: one
// look-up for the page's restricted projects, none when there are none.
void markSeen(App& app, const Context& ctx, const std::vector<Task*>& tasks) {
  std::vector<std::string> ids;
  for (const auto* t : tasks)
    if (t->projectId && t->projectConfidentiality == std::optional<std::string>("restricted") &&
        std::find(ids.begin(), ids.end(), *t->projectId) == ids.end())
      ids.push_back(*t->projectId);
  // With no restricted project among the tasks there is no query, and projectSeen is left
  // untouched.
  if (ids.empty()) return;
  const auto seen = projects::store::seenAmong(app.db.connection(), ctx.userId(), ids);
  // Once the look-up runs, every task's projectSeen is set, true only when its project is among
  // those returned.
  for (auto* t : tasks)
    t->projectSeen = t->projectId && std::find(seen.begin(), seen.end(), *t->projectId) != seen.end();
}

template <typename Range>
void markRows(App& app, const Context& ctx, Range& rows) {
  std::vector<Task*> tasks;
  for (auto& t : rows) tasks.push_back(&t);
  markSeen(app, ctx, tasks);
}

nlohmann::json detail(App& app, const Context& ctx, const Task& t) {
  auto subtasks = store::subtasks(app.db.connection(), t);
  // A copy of t is marked together with its subtasks in a single look-up, so the const task passed
  // in stays unchanged.
  auto task = t;
  std::vector<Task*> all{&task};
  for (auto& s : subtasks) all.push_back(&s);
  markSeen(app, ctx, all);
  return wire::detail(ctx, task, subtasks);
}

nlohmann::json reload(App& app, const Context& ctx, const std::string& id) {
  // Reads the task again after a write, so the reply carries the stored version and fields.
  return detail(app, ctx, *store::find(app.db.connection(), id));
}

void checkChange(App& app, const Context& ctx, const Task& t, int64_t version, const std::string& permission) {
  http::requirePermission(ctx, t.companyId, permission);
  // checkVersion gets a builder of the current detail, which runs only if checkVersion calls it.
  http::checkVersion(version, t.version, [&] { return detail(app, ctx, t); });
}

void note(App& app, const Context& ctx, const std::string& companyId, const std::string& taskId,
          const std::string& action, const std::string& summary) {
  activity::record(app.db.connection(), ctx, {"task", taskId, companyId}, action, summary);
}

void list(App& app, Context& ctx) {
  const auto page = http::readPage(ctx);
  // Listing the trash needs the update permission across the scope; a plain listing needs read.
  const auto companies = http::requireScope(ctx, wire::wantsTrash(ctx) ? kUpdate : kRead);
  const auto filter = wire::readFilter(ctx, true);
  // A restricted project's tasks are listed only to those who see the project.
  if (filter.projectId && *filter.projectId != "none") projects::requireVisible(app, ctx, *filter.projectId);
  auto rows = store::listPage(app.db.connection(), companies, filter, wire::readListPosition(page), page.limit, ctx.now);
  markRows(app, ctx, rows);
  ctx.replyJson(200, wire::listPage(ctx, rows, page.limit));
}

void board(App& app, Context& ctx) {
  const auto companies = http::requireScope(ctx, kRead);
  const auto filter = wire::readFilter(ctx, false);
  std::vector<store::BoardColumn> columns;
  // Reads one column per status in kStatuses, then marks the cards of every column with a single
  // markSeen.
  for (const auto& status : kStatuses)
    columns.push_back(store::boardColumn(app.db.connection(), companies, filter, status, ctx.now));
  std::vector<Task*> cards;
  for (auto& c : columns)
    for (auto& t : c.cards) cards.push_back(&t);
  markSeen(app, ctx, cards);
  ctx.replyJson(200, wire::board(ctx, columns));
}

void boardColumn(App& app, Context& ctx) {
  const auto companies = http::requireScope(ctx, kRead);
  const auto filter = wire::readFilter(ctx, false);
  const auto column = wire::readColumnQuery(ctx);
  // Pages one status column from column.after with column.limit, continuing what board answered.
  auto page = store::boardColumn(app.db.connection(), companies, filter, column.status, ctx.now, column.after, column.limit);
  markRows(app, ctx, page.cards);
  ctx.replyJson(200, wire::boardPage(ctx, page));
}

void assignees(App& app, Context& ctx) {
  // Uses the single company from ctx.company(), not a scope of several companies.
  ctx.reply(200, wire::assignees(store::assignees(app.db.connection(), ctx.company())));
}

void taskTypes(App& app, Context& ctx) { ctx.reply(200, wire::taskTypes(store::taskTypes(app.db.connection()))); }

void get(App& app, Context& ctx) { ctx.reply(200, detail(app, ctx, load(app, ctx, ctx.params.at("id")))); }

void create(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = wire::readNewTask(ctx);
  const auto type = store::taskType(conn, in.taskType);
  // The task type must exist; its requiresEvidence is copied onto the new task.
  if (!type) http::failValidation({{"taskType", "Ese tipo de tarea no existe."}});
  store::NewTask t{.id = crypto::uuid(), .companyId = ctx.company(), .title = in.title,
                   .description = in.description.value_or(""), .priority = in.priority, .taskType = in.taskType,
                   .createdBy = ctx.userId(), .parentId = in.parentId, .projectId = in.projectId,
                   .assigneeId = in.assigneeId, .due = in.due, .requiresEvidence = type->requiresEvidence};
  if (t.parentId) {
    const auto parent = store::find(conn, *t.parentId);
    // checkParent gets nullptr for a missing parent and must not return then, since the next line
    // dereferences parent. The parent's project replaces any projectId sent, so only a top-level
    // task's project goes through requireForTask.
    checkParent(parent ? &*parent : nullptr, t.companyId);
    t.projectId = parent->projectId;  // subtasks follow their parent's project
  } else if (t.projectId) {
    projects::requireForTask(app, ctx, t.companyId, *t.projectId);
  }
  // An assignee must be a candidate of the task's company who canReceive; otherwise the request
  // fails with kAssigneeInvalid.
  if (t.assigneeId && !store::candidate(conn, t.companyId, *t.assigneeId).canReceive) http::fail(texts::kAssigneeInvalid);
  store::insert(conn, t, ctx.now);
  note(app, ctx, t.companyId, t.id, "created", t.parentId ? "creó la subtarea." : "creó la tarea.");
  // A subtask writes two activity lines: one on itself, and one on its parent naming its title.
  if (t.parentId) note(app, ctx, t.companyId, *t.parentId, "subtask_added", "agregó la subtarea «" + t.title + "».");
  http::audit(conn, ctx, "tasks.create", t.companyId, t.id);
  // A new task has no previous assignee, so none is passed.
  notices::assignment(app, ctx, std::nullopt, t.id);
  ctx.reply(201, reload(app, ctx, t.id));
}

}  // namespace tesela::modules::work::handlers

namespace tesela::modules::work {

void requireLinkableProject(App& app, const http::Context& ctx, const std::string& companyId,
                            const std::string& projectId) {
  // Lets other modules apply the same project check that create uses.
  projects::requireForTask(app, ctx, companyId, projectId);
}

std::string createTask(App& app, const http::Context& ctx, const TaskFromElsewhere& in) {
  auto& conn = app.db.connection();
  // The task is always of type "general"; if that type is missing, requiresEvidence is false and
  // creation still goes on.
  const auto type = store::taskType(conn, "general");
  store::NewTask t{.id = crypto::uuid(), .companyId = in.companyId, .title = in.title, .description = in.description,
                   .priority = in.priority, .taskType = "general", .createdBy = ctx.userId(),
                   .requiresEvidence = type && type->requiresEvidence};
  t.assigneeId = in.assigneeId;
  // The due day is the local day of dueAt. An all-day due takes its instant from tz::instantOf of
  // that day; otherwise the exact instant sent is kept.
  if (in.dueAt) {
    t.due.day = tz::localDay(*in.dueAt);
    t.due.allDay = in.dueAllDay;
    t.due.at = in.dueAllDay ? tz::instantOf(*t.due.day) : *in.dueAt;
  }
  store::insert(conn, t, ctx.now);
  handlers::note(app, ctx, t.companyId, t.id, "created", in.historyLine);
  http::audit(conn, ctx, "tasks.create", t.companyId, t.id);
  notices::assignment(app, ctx, std::nullopt, t.id);
  return t.id;
}

}  // namespace tesela::modules::work

namespace tesela::modules::work::handlers {

void update(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto t = load(app, ctx, ctx.params.at("id"));
  http::requirePermission(ctx, t.companyId, kUpdate);
  const auto in = wire::readEdit(ctx);
  // The version is checked before the open state, so a stale version is reported even for a closed
  // or trashed task.
  http::checkVersion(in.version, t.version, [&] { return detail(app, ctx, t); });
  if (t.deletedAt || !isOpen(t.status)) http::fail(texts::kNotEditable);
  std::optional<Candidate> assignee;
  // assigneeId holds an optional inside an optional: an inner value names a new assignee to look
  // up, while an empty inner value clears the assignee and needs no candidate.
  if (in.edit.assigneeId && *in.edit.assigneeId) assignee = store::candidate(conn, t.companyId, **in.edit.assigneeId);
  std::optional<std::string> projectName;
  // Only a top-level task's new project is checked and named; for a subtask, projectName stays
  // empty.
  if (in.edit.projectId && *in.edit.projectId && !t.parentId)
    projectName = projects::requireForTask(app, ctx, t.companyId, **in.edit.projectId).name;
  const auto plan = planEdit(t, in.edit, assignee, projectName);
  store::applyEdit(conn, t, in.edit, plan, ctx.now);
  // One activity line is written per change summary, and audit runs only when something changed.
  for (const auto& summary : plan.summaries) note(app, ctx, t.companyId, t.id, "updated", summary);
  if (!plan.summaries.empty()) http::audit(conn, ctx, "tasks.update", t.companyId, t.id);
  // t is the copy loaded before the edit, so this passes the previous assignee.
  notices::assignment(app, ctx, t.assigneeId, t.id);
  ctx.reply(200, reload(app, ctx, t.id));
}

void trash(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto t = load(app, ctx, ctx.params.at("id"));
  // The version comes from a request parameter, and the trash check runs only after permission and
  // version pass.
  checkChange(app, ctx, t, http::versionParam(ctx));
  if (t.deletedAt) http::fail(texts::kAlreadyInTrash);
  store::trash(conn, t, ctx.now);
  note(app, ctx, t.companyId, t.id, "delete", "envió la tarea a la papelera.");
  http::audit(conn, ctx, "tasks.delete", t.companyId, t.id);
  ctx.reply(200, reload(app, ctx, t.id));
}

void restore(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto t = load(app, ctx, ctx.params.at("id"));
  // Restore reads the version from the body; checkRestorable decides against ctx.now.
  checkChange(app, ctx, t, wire::readVersion(ctx).version);
  checkRestorable(t, ctx.now);
  store::restore(conn, t, ctx.now);
  note(app, ctx, t.companyId, t.id, "restore", "restauró la tarea.");
  http::audit(conn, ctx, "tasks.restore", t.companyId, t.id);
  ctx.reply(200, reload(app, ctx, t.id));
}

void listComments(App& app, Context& ctx) {
  const auto t = load(app, ctx, ctx.params.at("id"));
  ctx.reply(200, comments::list(app.db.connection(), ctx, commentHost(), t.id));
}

void comment(App& app, Context& ctx) {
  const auto t = load(app, ctx, ctx.params.at("id"));
  const auto draft = comments::readDraft(ctx);
  // Comments are refused on a trashed task, though listComments still reads them.
  if (t.deletedAt) http::fail(texts::kInTrash);
  auto made = comments::create(app.db.connection(), ctx, commentHost(), t.id, t.companyId, draft);
  notices::mentions(app, ctx, {"task", t.id, t.companyId, t.title}, made);
  ctx.reply(201, std::move(made));
}

void listActivity(App& app, Context& ctx) {
  const auto t = load(app, ctx, ctx.params.at("id"));
  ctx.reply(200, activity::page(app.db.connection(), ctx, "task", t.id));
}

void listAttachments(App& app, Context& ctx) {
  const auto t = load(app, ctx, ctx.params.at("id"));
  // Whether the attachments are editable follows from the person's grants in the task's company
  // and from the task itself.
  const bool editable = attachmentsEditable(wire::grantsOf(ctx, t.companyId), t);
  ctx.reply(200, attachments::list(app.db.connection(), "task", t.id, editable));
}

void linkAttachment(App& app, Context& ctx) {
  const std::string taskId = ctx.params.at("id");
  const std::string company = openForAttachmentChange(app, ctx, taskId);
  http::Fields f(ctx.body());
  const std::string documentId = f.text("documentId", 36);
  // purpose defaults to "attachment" when absent, and must be one of the two listed values when
  // sent.
  const std::string purpose = ctx.body().contains("purpose") ? f.oneOf("purpose", {"evidence", "attachment"}) : "attachment";
  f.done();
  // Only a document of the task's own library that this person can read.
  const auto doc = documents::readable(app, ctx, documentId);
  // The document must be readable, belong to the task's company and not be in the trash.
  if (!doc || doc->companyId != company || doc->inTrash) http::fail(texts::kDocumentNotLinkable);
  auto& conn = app.db.connection();
  attachments::link(conn, company, "task", taskId, doc->id, doc->title, purpose, ctx.userId(), ctx.now);
  activity::record(conn, ctx, {"task", taskId, company}, "attachment_added", "vinculó «" + doc->title + "».");
  http::audit(conn, ctx, "tasks.attachment.link", company, taskId);
  // This line is reached only after openForAttachmentChange allowed the change, so the list is
  // answered as editable.
  const bool editable = true;
  ctx.reply(201, attachments::list(conn, "task", taskId, editable));
}

std::string openForAttachmentChange(App& app, const Context& ctx, const std::string& taskId) {
  // load runs first, so a task the person cannot read answers not found before the edit right can
  // answer forbidden.
  const auto t = load(app, ctx, taskId);
  if (!attachmentsEditable(wire::grantsOf(ctx, t.companyId), t)) http::failForbidden();
  return t.companyId;
}

}  // namespace tesela::modules::work::handlers
