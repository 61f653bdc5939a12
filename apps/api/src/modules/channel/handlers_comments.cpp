/*
 * Handlers for an item's comments, its conversion to a work task, its attached files and its
 * reminders. Each write locks the channel with loadForWrite and finds the item with loadItem,
 * which treats items of companies the reader is not in as absent. It then validates, writes
 * through store, audits and emits. Changes to the item itself end in written, which also marks it
 * seen by the writer and logs an activity line. Adding a comment and creating a task are
 * idempotent on the client request id: a repeat answers the earlier result with 200.
 */
#include <functional>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/attachments/module.h"
#include "modules/channel/files.h"
#include "modules/channel/handlers.h"
#include "modules/channel/store.h"
#include "modules/channel/texts.h"
#include "modules/channel/wire.h"
#include "modules/documents/module.h"
#include "modules/work/module.h"

namespace tesela::modules::channel::handlers {

using http::Context;

namespace {

// Checked in the item's company before any task is created.
const std::string kTaskCreate = "tasks:create";

// The task's responsible when the request leaves it to the server: the first of the item's
// responsibles who may hold tasks in that company.
std::optional<std::string> taskAssignee(const Channel& c, const Item& i, const wire::ItemTaskInput& in,
                                        const std::function<bool(const std::string&)>& canHold) {
  // The outer optional set means the request chose. An inner null means no assignee on purpose and
  // skips the checks. A named user must be a channel member who canHold approves.
  if (in.assigneeId) {
    if (*in.assigneeId && (!c.member(**in.assigneeId) || !canHold(**in.assigneeId)))
      http::fail(texts::kTaskAssigneeInvalid);
    return *in.assigneeId;
  }
  // Otherwise the first approved item assignee is used. With assignees [u1, u2] and only u2
  // approved, u2 is chosen. With none approved, the task has no assignee.
  for (const auto& user : i.assigneeIds)
    if (canHold(user)) return user;
  return std::nullopt;
}

}  // namespace

void itemComments(Module& m, Context& ctx) {
  const auto c = load(m, ctx);
  const auto i = loadItem(m, c, ctx);
  // A read only: no lock, and the page size comes from the request.
  ctx.reply(200, wire::comments(store::comments(m.app.db.connection(), i.id, wire::readCommentLimit(ctx))));
}

void addItemComment(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  Item i = loadItem(m, c, ctx);
  const auto in = wire::readComment(ctx);
  // The replay check runs before loadForChange, so a retried comment is answered even if the
  // channel has since been archived or the item trashed.
  if (const auto again = store::commentByRequest(conn, i.id, ctx.userId(), in.clientRequestId))
    return ctx.reply(200, wire::comment(*again));
  // The version passed is the item's own, so this refuses an archived channel or a trashed item
  // rather than a stale client.
  i = loadForChange(m, ctx, c, i.version);
  const ItemComment k{.id = crypto::uuid(), .itemId = i.id, .authorId = ctx.userId(), .kind = in.kind,
                      .clientRequestId = in.clientRequestId, .body = in.body, .pinned = in.pinned,
                      .createdAt = ctx.now};
  store::insertComment(conn, c.id, k);
  // A comment by the person the item waits on is their answer.
  if (i.status == "waiting_reply" && i.waitingOnUserId == ctx.userId() && !i.waitingAnswered) {
    i.waitingAnswered = true;
    store::saveItem(conn, i, ctx.now);
  }
  // written emits item.updated; comment.created follows as a second event.
  written(m, ctx, c, i.id, "item.updated", in.pinned ? "fijó una nota." : "comentó el pendiente.");
  emit(m, ctx, c.id, "comment.created", i.id);
  // Read back by request id so the answer is the stored row.
  ctx.reply(201, wire::comment(*store::commentByRequest(conn, i.id, ctx.userId(), in.clientRequestId)));
}

void itemToTask(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto in = wire::readItemTask(ctx);
  Item i = loadItem(m, c, ctx);
  // A repeat with the same request id answers the item as it is, with 200, before any refusal
  // below.
  if (i.taskRequestId == in.clientRequestId) return ctx.reply(200, itemJson(m, ctx, c, i));
  i = loadForChange(m, ctx, c, i.version);
  // Refusals in order: tasks off, already linked, General item, company mismatch, no create
  // permission.
  if (!c.tasks) http::fail(texts::kTasksOff);
  if (i.taskId) http::fail(texts::kItemHasTask);
  if (!i.companyId) http::fail(texts::kItemWithoutCompany);
  // The request must name the item's own company.
  if (*i.companyId != in.companyId) http::fail(texts::kItemTaskCompany);
  if (!http::holds(*ctx.principal, in.companyId, kTaskCreate)) http::fail(texts::kTaskForbidden);
  const auto assignee = taskAssignee(c, i, in, [&](const std::string& user) {
    return store::mayHoldTasks(conn, user, in.companyId);
  });
  // The request's due date wins. Otherwise the item's is copied. For example, no due in the
  // request and an item due at X all-day give the task X all-day.
  const auto due = in.due ? *in.due : (i.dueAt ? std::optional(wire::Due{*i.dueAt, i.dueAllDay}) : std::nullopt);
  i.taskId = work::createTask(m.app, ctx,
                              {.companyId = in.companyId, .title = in.title, .description = i.description.value_or(""),
                               .priority = in.priority, .historyLine = "creó la tarea desde un pendiente del canal directo.",
                               .assigneeId = assignee, .dueAt = due ? std::optional(due->at) : std::nullopt,
                               .dueAllDay = due && due->allDay});
  // The request id is stored with the task id so a retry takes the early return above.
  i.taskRequestId = in.clientRequestId;
  store::saveItem(conn, i, ctx.now);
  written(m, ctx, c, i.id, "item.updated", "creó una tarea desde el pendiente.");
  ctx.reply(201, reloadItem(m, ctx, c, i.id));
}

void attachToItem(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const Item i = loadItem(m, c, ctx);
  const auto in = wire::readDocumentIds(ctx);
  // Checked only after the input has been read.
  requireActive(c);
  if (i.deletedAt) http::fail(texts::kItemInTrash);
  // A General item takes documents of any of the person's libraries; a company's item, only its own.
  const auto chosen = files::check(m.app, ctx, in, i.companyId);
  // check refuses before any link is written, so a bad document leaves the item untouched.
  files::attach(conn, ctx, files::kItem, i.id, chosen);
  // One audit entry per document, under that document's company.
  for (const auto& d : chosen) http::audit(conn, ctx, "direct_channel.attachment.add", d.companyId, i.id);
  written(m, ctx, c, i.id, "item.updated", chosen.size() == 1 ? "adjuntó un archivo." : "adjuntó archivos.");
  emit(m, ctx, c.id, "attachment.added", i.id);
  ctx.reply(201, reloadItem(m, ctx, c, i.id));
}

void removeAttachment(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto a = attachments::find(conn, ctx.params.at("attachmentId"));
  // Only item attachments resolve. A message's attachment, or one whose item lies in another
  // channel, leads to 404.
  const auto i = a && a->entityType == files::kItem ? store::findItem(conn, c.id, a->entityId, ctx.userId())
                                                     : std::nullopt;
  // Only files the person can see on an item they can see.
  if (!i || (i->companyId && !ctx.principal->membership(*i->companyId)) || !ctx.principal->membership(a->companyId))
    http::failNotFound();
  requireActive(c);
  if (i->deletedAt) http::fail(texts::kItemInTrash);
  // The reader must still be able to open the document itself to take it off.
  if (documents::readableBy(conn, ctx.userId(), {a->documentId}, ctx.now).empty()) http::fail(texts::kDocumentsInvalid);
  attachments::remove(conn, a->id);
  http::audit(conn, ctx, "direct_channel.attachment.remove", a->companyId, i->id);
  written(m, ctx, c, i->id, "item.updated", "quitó un archivo.");
  emit(m, ctx, c.id, "attachment.removed", i->id);
  ctx.reply(200, reloadItem(m, ctx, c, i->id));
}

void addReminder(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const Item i = loadItem(m, c, ctx);
  const auto in = wire::readReminder(ctx);
  requireActive(c);
  // The item must be live and in an open status.
  if (i.deletedAt || !isOpenStatus(i.status)) http::fail(texts::kItemNotOpen);
  if (!c.member(in.recipientUserId)) http::fail(texts::kRecipientInvalid);
  // The time must be strictly later than now; a time equal to now is refused.
  if (in.remindAt <= ctx.now) http::fail(texts::kReminderPast);
  const Reminder r{.id = crypto::uuid(), .channelId = c.id, .itemId = i.id, .recipientUserId = in.recipientUserId,
                   .status = "scheduled", .remindAt = in.remindAt, .note = in.note};
  store::insertReminder(conn, r, ctx.userId(), ctx.now);
  http::audit(conn, ctx, "direct_channel.reminder.create", i.companyId, r.id);
  emit(m, ctx, c.id, "reminder.changed", i.id);
  ctx.reply(201, reloadItem(m, ctx, c, i.id));
}

void cancelReminder(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto r = store::findReminder(conn, c.id, ctx.params.at("reminderId"));
  const auto i = r ? store::findItem(conn, c.id, r->itemId, ctx.userId()) : std::nullopt;
  // An unknown reminder, a reminder of another channel, or one on a hidden company's item all get
  // the same 404.
  if (!i || (i->companyId && !ctx.principal->membership(*i->companyId))) http::failNotFound();
  requireActive(c);
  // Only a scheduled reminder can be cancelled, so a second cancel is refused.
  if (r->status != "scheduled") http::fail(texts::kReminderNotScheduled);
  store::cancelReminder(conn, r->id);
  http::audit(conn, ctx, "direct_channel.reminder.cancel", i->companyId, r->id);
  emit(m, ctx, c.id, "reminder.changed", i->id);
  ctx.reply(200, reloadItem(m, ctx, c, i->id));
}

}  // namespace tesela::modules::channel::handlers
