/*
 * HTTP handlers for a channel's messages: paging through them, sending, editing, deleting and
 * turning one into a task. Each write handler loads the channel for writing and validates in a
 * fixed order. It then writes through store, emits an event and replies with the message reloaded
 * as the caller sees it, files included. Send and convert-to-task are idempotent on a
 * client-supplied id: a repeat returns the earlier result before any other check, so a retry still
 * succeeds after the channel stops being active. Edit and delete share checkOwnChange for
 * authorship and the optimistic version.
 */
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/channel/files.h"
#include "modules/channel/handlers.h"
#include "modules/channel/store.h"
#include "modules/channel/texts.h"
#include "modules/channel/wire.h"
#include "modules/work/module.h"

namespace tesela::modules::channel::handlers {

using http::Context;

namespace {

// Permission the principal must hold in the chosen company before a task is created from a
// message.
const std::string kTaskCreate = "tasks:create";

// The lookup is scoped to channel c, so a messageId from another channel answers not found.
Message loadMessage(Module& m, const Channel& c, const Context& ctx) {
  auto msg = store::findMessage(m.app.db.connection(), c.id, ctx.params.at("messageId"));
  if (!msg) http::failNotFound();
  return *msg;
}

// Mentions name members other than the writer.
void checkMentions(const Channel& c, const std::vector<std::string>& mentions, const std::string& writer) {
  // One mention of the writer or of a non-member fails the whole request; an empty list passes.
  for (const auto& id : mentions)
    if (id == writer || !c.member(id)) http::fail(texts::kMentionInvalid);
}

// The message as the caller sees it, with their view of its files.
nlohmann::json shown(Module& m, const Context& ctx, const Channel& c, const Message& msg) {
  // files::forReader is asked for this single id; a message without files has no entry, so nullptr
  // is passed and the message is rendered without a file view.
  const auto seen = files::forReader(m.app.db.connection(), files::kMessage, {msg.id}, ctx.userId(), ctx.now);
  const auto f = seen.find(msg.id);
  return wire::message(c, msg, f == seen.end() ? nullptr : &f->second);
}

// The writer's own live text message of an active channel, at the version they saw.
void checkOwnChange(Module& m, const Context& ctx, const Channel& c, const Message& msg, int64_t version) {
  // Checks run in this order: active channel, text kind, authorship, not deleted, then version.
  requireActive(c);
  if (msg.kind != "text") http::fail(texts::kSystemMessage);
  if (msg.authorId != ctx.userId()) http::fail(texts::kNotAuthor);
  if (msg.deletedAt) http::fail(texts::kMessageDeleted);
  // The lambda that builds the caller's current view of the message is handed to checkVersion, so
  // it is only built if checkVersion calls it.
  http::checkVersion(version, msg.version, [&] { return shown(m, ctx, c, msg); });
}

// Reads channel and message again after a write so the reply carries the stored state; callers
// pass only ids they have just written, which is why both lookups are dereferenced directly.
nlohmann::json reloadMessage(Module& m, const Context& ctx, const Channel& c, const std::string& id) {
  auto& conn = m.app.db.connection();
  return shown(m, ctx, *store::find(conn, c.id), *store::findMessage(conn, c.id, id));
}

}  // namespace

void messages(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = load(m, ctx);
  const auto q = wire::readPageQuery(ctx);
  // q.before is used as given unless around is set. For example, around 50 and limit 20 give
  // before 61; if lastSeq is 55, the cap gives 56, so the cursor never points past the newest
  // message.
  std::optional<int64_t> before = q.before;
  // Around a message: the page that ends half a page after it.
  if (q.around) before = std::min(*q.around + q.limit / 2 + 1, c.lastSeq + 1);
  bool more = false;
  // more is an out-parameter that store::page fills.
  const auto rows = store::page(conn, c.id, before, q.limit, more);
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.id);
  // File views for the whole page come from one forReader call over all its ids.
  ctx.reply(200, wire::page(c, rows, more, files::forReader(conn, files::kMessage, ids, ctx.userId(), ctx.now)));
}

void send(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto in = wire::readSend(ctx);
  // A repeated clientMessageId from the same user returns the stored message with 200 before the
  // channel or input is checked again.
  if (const auto again = store::findByClientId(conn, c.id, ctx.userId(), in.clientMessageId))
    return ctx.reply(200, shown(m, ctx, c, *again));
  requireActive(c);
  checkMentions(c, in.mentions, ctx.userId());
  // The company must be one the principal is a member of.
  if (in.companyId && !ctx.principal->membership(*in.companyId)) http::fail(texts::kCompanyInvalid);
  if (in.replyToMessageId && !store::findMessage(conn, c.id, *in.replyToMessageId)) http::fail(texts::kReplyInvalid);
  // Documents are validated before anything is inserted, so a bad document leaves no message
  // behind.
  const auto chosen = files::check(m.app, ctx, in.documentIds, std::nullopt);
  // The seq comes from store::nextSeq for this channel and orders the message within it.
  Message msg{.id = crypto::uuid(), .channelId = c.id, .kind = "text", .seq = store::nextSeq(conn, c.id),
              .createdAt = ctx.now};
  msg.authorId = ctx.userId();
  msg.body = in.body;
  msg.companyId = in.companyId;
  msg.replyToId = in.replyToMessageId;
  msg.clientMessageId = in.clientMessageId;
  msg.mentions = in.mentions;
  store::insertMessage(conn, msg);
  files::attach(conn, ctx, files::kMessage, msg.id, chosen);
  // The writer has read everything up to their own message.
  store::markRead(conn, c.id, ctx.userId(), msg.seq);
  // The event goes out only after message, files and read mark are written.
  emit(m, ctx, c.id, "message.created", msg.id, msg.seq);
  // 201 here, against 200 for a repeated clientMessageId.
  ctx.reply(201, reloadMessage(m, ctx, c, msg.id));
}

void edit(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto msg = loadMessage(m, c, ctx);
  const auto in = wire::readEdit(ctx);
  checkOwnChange(m, ctx, c, msg, in.version);
  checkMentions(c, in.mentions, ctx.userId());
  // A missing stored body compares as the empty string; an edit that changes neither body nor
  // mentions writes no revision and emits no event.
  if (in.body == msg.body.value_or("") && in.mentions == msg.mentions) return ctx.reply(200, shown(m, ctx, c, msg));
  // The revision keeps the body as it was before this edit overwrites it.
  store::addRevision(conn, c.id, "message", msg.id, "edit", ctx.userId(), msg.body, ctx.now);
  store::editMessage(conn, msg.id, in.body, in.mentions, ctx.now);
  emit(m, ctx, c.id, "message.updated", msg.id, msg.seq);
  ctx.reply(200, reloadMessage(m, ctx, c, msg.id));
}

void remove(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto msg = loadMessage(m, c, ctx);
  // The version comes from http::versionParam, because this handler reads no request body.
  checkOwnChange(m, ctx, c, msg, http::versionParam(ctx));
  store::addRevision(conn, c.id, "message", msg.id, "delete", ctx.userId(), msg.body, ctx.now);
  store::deleteMessage(conn, msg.id, ctx.now);
  emit(m, ctx, c.id, "message.deleted", msg.id, msg.seq);
  // The message is reloaded after deletion, so the reply still returns it.
  ctx.reply(200, reloadMessage(m, ctx, c, msg.id));
}

void convertToTask(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto msg = loadMessage(m, c, ctx);
  const auto in = wire::readConvert(ctx);
  // The reply is built only from the TaskRequest, so a first call and its repeat answer with the
  // same shape.
  auto answer = [](const store::TaskRequest& r) {
    return nlohmann::json{{"companyId", r.companyId}, {"task", {{"id", r.taskId}, {"title", r.title}}}};
  };
  // A known clientRequestId is answered before any state check, as long as it was used for this
  // same message.
  if (const auto again = store::taskRequest(conn, c.id, in.clientRequestId)) {
    // The same request id names one message and one task.
    if (again->messageId != msg.id) http::failValidation({{"clientRequestId", "Ya se usó para otro mensaje."}});
    return ctx.reply(200, answer(*again));
  }
  requireActive(c);
  if (!c.tasks) http::fail(texts::kTasksOff);
  if (msg.kind != "text") http::fail(texts::kSystemMessage);
  if (msg.deletedAt) http::fail(texts::kMessageDeleted);
  // A message tied to a company can only become a task in that company.
  if (msg.companyId && *msg.companyId != in.companyId) http::fail(texts::kTaskCompany);
  if (!http::holds(*ctx.principal, in.companyId, kTaskCreate)) http::fail(texts::kTaskForbidden);
  // The task's description is the message body, or empty when there is none.
  const std::string taskId = work::createTask(
      m.app, ctx,
      {.companyId = in.companyId, .title = in.title, .description = msg.body.value_or(""), .priority = in.priority,
       .historyLine = "creó la tarea desde un mensaje del canal directo."});
  const store::TaskRequest r{msg.id, in.companyId, taskId, in.title};
  // The request is recorded only after the task exists, linking clientRequestId to this message
  // and task.
  store::insertTaskRequest(conn, c.id, in.clientRequestId, r, ctx.now);
  ctx.reply(201, answer(r));
}

}  // namespace tesela::modules::channel::handlers
