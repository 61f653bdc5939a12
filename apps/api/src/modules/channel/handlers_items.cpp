/*
 * Handlers for the items of a direct channel: paged lists, counts, detail, creation directly or
 * from a message, edits, status transitions, reordering, trash, restore and seen marks. Reads go
 * through loadItem, which hides items of companies the reader is not a member of. Writes lock the
 * channel and mostly use loadForChange to refuse archived channels, stale versions and trashed
 * items. They save through store, then call written so that the writer's seen mark, activity line,
 * audit and stream event follow. itemJson builds every answer, adding what this reader may see of
 * the linked task, activity, pins, reminders and files.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/channel/files.h"
#include "modules/channel/handlers.h"
#include "modules/channel/store.h"
#include "modules/channel/texts.h"
#include "modules/channel/wire.h"

namespace tesela::modules::channel::handlers {

// Rows of one page of items: a whole list of the usual size in one answer.
constexpr int kItemPageMax = 500;

using http::Context;

namespace {
// Needed in the item's company both to show a linked task's title and to set a link.
const std::string kTaskRead = "tasks:read";
}  // namespace

Item loadItem(Module& m, const Channel& c, const Context& ctx) {
  auto i = store::findItem(m.app.db.connection(), c.id, ctx.params.at("itemId"), ctx.userId());
  // An item without a company (General) is visible to every member.
  if (!i || (i->companyId && !ctx.principal->membership(*i->companyId))) http::failNotFound();
  return *i;
}

nlohmann::json itemJson(Module& m, const Context& ctx, const Channel& c, const Item& i) {
  auto& conn = m.app.db.connection();
  wire::ItemExtras extras;
  if (i.taskId && i.companyId && http::holds(*ctx.principal, *i.companyId, kTaskRead)) {
    extras.taskTitle = store::taskTitle(conn, *i.taskId, *i.companyId);
    // A failed title lookup leaves the task marked inaccessible even though the permission is
    // held.
    extras.taskAccessible = extras.taskTitle.has_value();
  }
  extras.activity = store::recentActivity(conn, i.id, 20);
  extras.pinned = store::pinnedNotes(conn, i.id);
  extras.reminders = store::scheduledReminders(conn, i.id);
  // Only a live item of an active channel lets files be taken off.
  const bool removable = !i.deletedAt && !c.archived() && holdsCorporate(ctx, kCreate);
  // Asked for one id, the map holds at most that entry. It is empty when the item has no files,
  // and then extras.files stays unset. The pointer targets seen, which outlives the itemDetail
  // call.
  const auto seen = files::forReader(conn, files::kItem, {i.id}, ctx.userId(), ctx.now, removable);
  if (!seen.empty()) extras.files = &seen.begin()->second;
  return wire::itemDetail(i, ctx.now, allowedTransitions(i, c.archived()), extras);
}

nlohmann::json reloadItem(Module& m, const Context& ctx, const Channel& c, const std::string& id) {
  return itemJson(m, ctx, c, *store::findItem(m.app.db.connection(), c.id, id, ctx.userId()));
}

Item loadForChange(Module& m, const Context& ctx, const Channel& c, int64_t version) {
  requireActive(c);
  const auto i = loadItem(m, c, ctx);
  // Checks run in order: active channel, visible item, version, then trash. A stale version on a
  // trashed item therefore gets the version failure.
  http::checkVersion(version, i.version, [&] { return itemJson(m, ctx, c, i); });
  if (i.deletedAt) http::fail(texts::kItemInTrash);
  return i;
}

namespace {

void checkMembers(const Channel& c, const std::vector<std::string>& ids, const http::ErrorText& refusal) {
  for (const auto& id : ids)
    if (!c.member(id)) http::fail(refusal);
}

void checkCompany(const Context& ctx, const std::optional<std::string>& companyId) {
  if (companyId && !ctx.principal->membership(*companyId)) http::fail(texts::kItemCompanyInvalid);
}

}  // namespace

void written(Module& m, const Context& ctx, const Channel& c, const std::string& itemId, const std::string& event,
             const std::string& what) {
  auto& conn = m.app.db.connection();
  // Read again after the save so the seen mark records the version just written; despite its name,
  // `now` is the item, not a time.
  const auto now = store::findItem(conn, c.id, itemId, ctx.userId());
  store::markSeen(conn, itemId, ctx.userId(), now->version);
  const Member* me = c.member(ctx.userId());
  // The line is the writer's first name followed by what they did.
  store::itemActivity(conn, itemId, ctx.userId(), (me ? firstName(me->displayName) : "Alguien") + " " + what,
                      ctx.now);
  // Audited under the item's current company, so an edit that moves the item is filed under the
  // new one.
  http::audit(conn, ctx, "direct_channel." + event, now->companyId, itemId);
  emit(m, ctx, c.id, event, itemId);
}

namespace {

void applyEdit(Item& i, const Item& before, const wire::ItemEdit& in) {
  // Only sent fields change.
  if (in.title) i.title = *in.title;
  if (in.description) i.description = *in.description;
  if (in.companyId) i.companyId = *in.companyId;
  if (in.level) i.level = *in.level;
  if (in.assigneeIds) i.assigneeIds = *in.assigneeIds;
  if (in.due) {
    // A due sent as null clears both the date and the all-day flag.
    i.dueAt = *in.due ? std::optional((*in.due)->at) : std::nullopt;
    i.dueAllDay = *in.due && (*in.due)->allDay;
  }
  if (in.focusWeek) i.focusWeek = *in.focusWeek;
  // Links belong to the item's company: moving it to another one drops those not sent again.
  if (in.taskId) i.taskId = *in.taskId;
  else if (in.companyId && *in.companyId != before.companyId) i.taskId.reset();
}

// A task link names a task of the item's company that the writer can read.
void checkLink(Module& m, const Context& ctx, const Item& before, const Item& i) {
  // An unchanged link in an unchanged company is not checked again.
  if (!i.taskId || (i.taskId == before.taskId && i.companyId == before.companyId)) return;
  if (!i.companyId || !http::holds(*ctx.principal, *i.companyId, kTaskRead) ||
      !store::taskTitle(m.app.db.connection(), *i.taskId, *i.companyId))
    http::fail(texts::kLinkInvalid);
}

Item newItem(Module& m, const Context& ctx, const Channel& c, const wire::ItemInput& in) {
  auto& conn = m.app.db.connection();
  requireActive(c);
  checkCompany(ctx, in.companyId);
  checkMembers(c, in.assigneeIds, texts::kAssigneeInvalid);
  if (in.waitingOnUserId) checkMembers(c, {*in.waitingOnUserId}, texts::kWaitingOnInvalid);
  // Starts at version 1 with status "new"; applyTransition then sets the requested status.
  Item i{.id = crypto::uuid(), .channelId = c.id, .title = in.title, .status = "new", .level = in.level,
         .createdBy = ctx.userId(), .version = 1, .createdAt = ctx.now, .updatedAt = ctx.now};
  i.companyId = in.companyId;
  i.assigneeIds = in.assigneeIds;
  i.clientRequestId = in.clientRequestId;
  if (in.due) i.dueAt = in.due->at, i.dueAllDay = in.due->allDay;
  applyTransition(i, in.status, in.blockedReason, in.waitingOnUserId, ctx.now);
  // "top" ranks at one edge of the manual order, and any other placement at the other.
  i.rank = store::edgeRank(conn, c.id, in.placement == "top");
  // Numbers count per channel.
  i.number = store::nextItemNumber(conn, c.id);
  return i;
}

}  // namespace

void items(Module& m, Context& ctx) {
  const auto c = load(m, ctx);
  const auto companies = readerCompanies(ctx);
  const auto filter = wire::readItemFilter(ctx, companies);
  const Member* other = c.other(ctx.userId());
  // The pane holds the whole open list, for its manual order, and fetches it page after page.
  const auto page = http::readPage(ctx, kItemPageMax, kItemPageMax);
  std::optional<store::ItemPosition> after;
  if (page.cursor) {
    const size_t n = store::itemSortKeyCount(filter.sort);
    // A cursor holds the sort keys, then the id. With two keys, 3 and 170, and id X, it encodes
    // "3|170|X" and splits into three parts.
    const auto parts = http::cursor::split(*page.cursor, n + 1);
    after.emplace();
    for (size_t i = 0; i < n; ++i) after->keys.push_back(http::cursor::field<int64_t>(parts[i]));
    after->id = parts[n];
  }
  auto rows = store::items(m.app.db.connection(), c.id, ctx.userId(), other ? other->userId : "", companies,
                           filter, ctx.now, page.limit + 1, after);
  std::optional<std::string> next;
  if (rows.size() > static_cast<size_t>(page.limit)) {
    rows.resize(page.limit);
    std::string raw;
    for (auto k : store::itemSortKeys(filter.sort, rows.back())) raw += std::to_string(k) + "|";
    // The next cursor is made from the last row kept, which matches the layout read above.
    next = http::cursor::encode(raw + rows.back().id);
  }
  ctx.replyJson(200, wire::itemPage(rows, ctx.now, next));
}

void itemCounts(Module& m, Context& ctx) {
  const auto c = load(m, ctx);
  ctx.reply(200, wire::itemCounts(store::itemTallies(m.app.db.connection(), c.id), readerCompanies(ctx)));
}

void item(Module& m, Context& ctx) {
  const auto c = load(m, ctx);
  ctx.reply(200, itemJson(m, ctx, c, loadItem(m, c, ctx)));
}

void createItem(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto in = wire::readItem(ctx);
  if (const auto again = store::itemByRequest(conn, c.id, ctx.userId(), in.clientRequestId, ctx.userId())) {
    // A request id already used to convert a message cannot replay as a plain create.
    if (again->sourceMessageId) http::fail(texts::kRequestReused);
    return ctx.reply(200, itemJson(m, ctx, c, *again));
  }
  const Item i = newItem(m, ctx, c, in);
  store::insertItem(conn, i);
  written(m, ctx, c, i.id, "item.created", "creó el pendiente.");
  ctx.reply(201, reloadItem(m, ctx, c, i.id));
}

void convertToItem(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto msg = store::findMessage(conn, c.id, ctx.params.at("messageId"));
  if (!msg) http::failNotFound();
  const auto in = wire::readItem(ctx);
  if (const auto again = store::itemByRequest(conn, c.id, ctx.userId(), in.clientRequestId, ctx.userId())) {
    // A replay must name the same message. A request id used for a plain create or for another
    // message is refused.
    if (again->sourceMessageId != msg->id) http::fail(texts::kRequestReused);
    return ctx.reply(200, itemJson(m, ctx, c, *again));
  }
  // These checks come after the replay, so a retry succeeds even if the message has since been
  // deleted.
  if (msg->kind != "text") http::fail(texts::kSystemMessage);
  if (msg->deletedAt) http::fail(texts::kMessageDeleted);
  Item i = newItem(m, ctx, c, in);
  i.sourceMessageId = msg->id;
  store::insertItem(conn, i);
  // The message records the new item and its number, and message.updated tells streams with the
  // message's seq.
  store::setConvertedItem(conn, msg->id, i.id, i.number);
  written(m, ctx, c, i.id, "item.created", "creó el pendiente desde un mensaje.");
  emit(m, ctx, c.id, "message.updated", msg->id, msg->seq);
  ctx.reply(201, reloadItem(m, ctx, c, i.id));
}

void updateItem(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto in = wire::readItemEdit(ctx);
  Item i = loadForChange(m, ctx, c, in.version);
  const Item before = i;
  // Other link kinds are refused before anything changes.
  if (in.otherLinks) http::fail(texts::kLinkKindUnavailable);
  applyEdit(i, before, in);
  // Checks run on the item after the edit, so the company and every assignee are checked again
  // even when unchanged.
  checkCompany(ctx, i.companyId);
  checkMembers(c, i.assigneeIds, texts::kAssigneeInvalid);
  checkLink(m, ctx, before, i);
  // An edit by the awaited person counts as their answer.
  if (i.status == "waiting_reply" && i.waitingOnUserId == ctx.userId()) i.waitingAnswered = true;
  // Each revision stores the value before the edit.
  if (before.title != i.title) store::addRevision(conn, c.id, "item_title", i.id, "edit", ctx.userId(), before.title, ctx.now);
  if (before.description != i.description)
    store::addRevision(conn, c.id, "item_description", i.id, "edit", ctx.userId(), before.description, ctx.now);
  store::saveItem(conn, i, ctx.now);
  written(m, ctx, c, i.id, "item.updated", "editó el pendiente.");
  ctx.reply(200, reloadItem(m, ctx, c, i.id));
}

void transitionItem(Module& m, Context& ctx) {
  const auto c = loadForWrite(m, ctx);
  const auto in = wire::readTransition(ctx);
  Item i = loadForChange(m, ctx, c, in.version);
  const auto allowed = allowedTransitions(i, c.archived());
  // The allowed moves come from the current status.
  if (std::find(allowed.begin(), allowed.end(), in.to) == allowed.end()) http::fail(texts::kInvalidTransition);
  if (reasonRequired(i.status, in.to) && !in.reason) http::fail(texts::kReasonRequired);
  if (in.to == "waiting_reply") {
    if (!in.waitingOnUserId) http::fail(texts::kWaitingOnRequired);
    checkMembers(c, {*in.waitingOnUserId}, texts::kWaitingOnInvalid);
  }
  applyTransition(i, in.to, in.reason, in.waitingOnUserId, ctx.now);
  store::saveItem(m.app.db.connection(), i, ctx.now);
  // With a reason the line ends "…«label»: reason."; without one it ends at the label.
  const std::string why = in.reason ? ": " + *in.reason : "";
  written(m, ctx, c, i.id, "item.updated", "cambió el estado a «" + statusLabel(in.to) + "»" + why + ".");
  ctx.reply(200, reloadItem(m, ctx, c, i.id));
}

void moveItem(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto in = wire::readMove(ctx);
  const Item i = loadForChange(m, ctx, c, in.version);
  const auto order = reorder(store::rankedIds(conn, c.id), i.id, in.placement);
  // reorder gives nothing when the placement does not fit the current order.
  if (!order) http::fail(texts::kPlacementInvalid);
  store::rerank(conn, *order, i.id, ctx.now);
  written(m, ctx, c, i.id, "item.moved", "cambió el orden del pendiente.");
  ctx.reply(200, reloadItem(m, ctx, c, i.id));
}

void trashItem(Module& m, Context& ctx) {
  const auto c = loadForWrite(m, ctx);
  // The version comes from a parameter. An item already in the trash is refused by loadForChange.
  Item i = loadForChange(m, ctx, c, http::versionParam(ctx));
  i.deletedAt = ctx.now;
  store::saveItem(m.app.db.connection(), i, ctx.now);
  written(m, ctx, c, i.id, "item.deleted", "envió el pendiente a la papelera.");
  ctx.reply(200, reloadItem(m, ctx, c, i.id));
}

void restoreItem(Module& m, Context& ctx) {
  const auto c = loadForWrite(m, ctx);
  // Not loadForChange, which refuses trashed items. So the steps are repeated here: archived
  // channel, version, then the trash state.
  requireActive(c);
  Item i = loadItem(m, c, ctx);
  http::checkVersion(wire::readVersion(ctx), i.version, [&] { return itemJson(m, ctx, c, i); });
  if (!i.deletedAt) http::fail(texts::kItemNotInTrash);
  i.deletedAt.reset();
  store::saveItem(m.app.db.connection(), i, ctx.now);
  written(m, ctx, c, i.id, "item.restored", "restauró el pendiente.");
  ctx.reply(200, reloadItem(m, ctx, c, i.id));
}

void seeItem(Module& m, Context& ctx) {
  const auto c = load(m, ctx);
  const Item i = loadItem(m, c, ctx);
  http::checkVersion(wire::readVersion(ctx), i.version, [&] { return itemJson(m, ctx, c, i); });
  // Records the version the client saw only when it is still current; read-only access, so no
  // channel lock.
  store::markSeen(m.app.db.connection(), i.id, ctx.userId(), i.version);
  ctx.reply(200, reloadItem(m, ctx, c, i.id));
}

}  // namespace tesela::modules::channel::handlers
