/*
 * Reads and writes the rows behind a channel item's reminders, a channel's periodic reviews and an
 * item's comments, plus a few lookups used next to them: a user's companies, a task title and a
 * message's converted item. Each of the three row kinds has a static column map, built on first
 * use, which both names the selected columns and reads a row back into its struct, so a SELECT's
 * column list and the reading of its result stay in step. Reminders move from 'scheduled' to
 * either 'cancelled' or 'sent', and each change applies only to a row that is still scheduled.
 * Every function works on the caller's connection and opens no transaction of its own.
 */
#include <variant>

#include "core/crypto.h"
#include "core/timezone.h"
#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/channel/module.h"
#include "modules/channel/store.h"

// Reminders, reviews and comments of the channel's items.
namespace tesela::modules::channel::store {

namespace {

// Built once on first use. The order of the add calls is the order of the SELECT columns and of
// the fields read back, so list() and read() must come from the same map.
const db::Columns<Reminder>& reminderColumns() {
  static const auto columns = db::Columns<Reminder>()
                                  .add("r.id", &Reminder::id)
                                  .add("r.channel_id", &Reminder::channelId)
                                  .add("r.item_id", &Reminder::itemId)
                                  .add("r.recipient_user_id", &Reminder::recipientUserId)
                                  .add("r.status", &Reminder::status)
                                  .add("r.remind_at", &Reminder::remindAt)
                                  .add("r.note", &Reminder::note);
  return columns;
}

}  // namespace

// Pending reminders of one item, earliest first. The id breaks ties between reminders at the same
// instant so the order is stable, and cancelled or sent reminders are left out.
std::vector<Reminder> scheduledReminders(db::Connection& conn, const std::string& itemId) {
  auto st = conn.cached("SELECT " + reminderColumns().list() +
                        " FROM channel_item_reminders r WHERE r.item_id = ? AND r.status = 'scheduled' "
                        "ORDER BY r.remind_at, r.id");
  st->bindAll(itemId);
  std::vector<Reminder> out;
  while (st->step()) out.push_back(reminderColumns().read(*st));
  return out;
}

// The channel id is part of the match, so an id that belongs to another channel gives nullopt, the
// same as an unknown id.
std::optional<Reminder> findReminder(db::Connection& conn, const std::string& channelId, const std::string& id) {
  auto st = conn.cached("SELECT " + reminderColumns().list() +
                        " FROM channel_item_reminders r WHERE r.id = ? AND r.channel_id = ?");
  st->bindAll(id, channelId);
  if (!st->step()) return std::nullopt;
  return reminderColumns().read(*st);
}

// Status is always written as 'scheduled', whatever r.status holds. The creator and the creation
// time come from the arguments, not from the struct.
void insertReminder(db::Connection& conn, const Reminder& r, const std::string& createdBy, int64_t now) {
  auto st = conn.cached(
      "INSERT INTO channel_item_reminders (id, channel_id, item_id, recipient_user_id, remind_at, note, status, "
      "created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, 'scheduled', ?, ?)");
  st->bindAll(r.id, r.channelId, r.itemId, r.recipientUserId, r.remindAt, r.note, createdBy, now).run();
}

// Only a scheduled reminder changes. Cancelling one that is already sent or cancelled, or an
// unknown id, updates nothing and reports nothing.
void cancelReminder(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("UPDATE channel_item_reminders SET status = 'cancelled' WHERE id = ? AND status = 'scheduled'");
  st->bindAll(id).run();
}

// One batch of reminders whose time has come, oldest first, at most limit rows. A reminder at
// exactly now counts as due: with now 1000, reminders at 900 and 1000 are returned and one at 1001
// is not.
std::vector<Reminder> dueReminders(db::Connection& conn, int64_t now, int limit) {
  auto st = conn.cached("SELECT " + reminderColumns().list() +
                        " FROM channel_item_reminders r WHERE r.status = 'scheduled' AND r.remind_at <= ? "
                        "ORDER BY r.remind_at, r.id LIMIT ?");
  st->bindAll(now, static_cast<int64_t>(limit));
  std::vector<Reminder> out;
  while (st->step()) out.push_back(reminderColumns().read(*st));
  return out;
}

// Returns true only when this update moved the row out of 'scheduled'. If the reminder was already
// sent or cancelled, changes() is 0, and the caller learns that it must not deliver it again.
bool markSent(db::Connection& conn, const std::string& id, int64_t now) {
  auto st = conn.cached(
      "UPDATE channel_item_reminders SET status = 'sent', fired_at = ? WHERE id = ? AND status = 'scheduled'");
  st->bindAll(now, id).run();
  return conn.changes() > 0;
}

namespace {

// Joins users as u so the completer's display name comes back with the row.
const db::Columns<Review>& reviewColumns() {
  static const auto columns = db::Columns<Review>()
                                  .add("r.id", &Review::id)
                                  .add("r.kind", &Review::kind)
                                  .add("r.period_key", &Review::periodKey)
                                  .add("r.completed_by", &Review::completedBy)
                                  .add("u.display_name", &Review::completedByName)
                                  .add("r.summary", &Review::summary)
                                  .add("r.completed_at", &Review::completedAt)
                                  .add("r.version", &Review::version);
  return columns;
}

// The where text is appended after the join, and values bind to its placeholders in order. Because
// the join is an inner join, a review whose completer has no users row is not found. Only the
// first row is read.
std::optional<Review> oneReview(db::Connection& conn, const std::string& where, const std::vector<Value>& values) {
  auto st = conn.prepare("SELECT " + reviewColumns().list() +
                         " FROM channel_reviews r JOIN users u ON u.id = r.completed_by " + where);
  bindValues(st, values);
  if (!st.step()) return std::nullopt;
  return reviewColumns().read(st);
}

}  // namespace

std::optional<Review> findReview(db::Connection& conn, const std::string& channelId, const std::string& kind,
                                 const std::string& periodKey) {
  return oneReview(conn, "WHERE r.channel_id = ? AND r.kind = ? AND r.period_key = ?", {channelId, kind, periodKey});
}

// Gives the nearest earlier period of the same kind: keys below periodKey, highest first, one row.
// Asking before a given day returns the last reviewed day ahead of it and skips days that have no
// review.
std::optional<Review> previousReview(db::Connection& conn, const std::string& channelId, const std::string& kind,
                                     const std::string& periodKey) {
  // Day and week keys sort as text in calendar order.
  return oneReview(conn,
                   "WHERE r.channel_id = ? AND r.kind = ? AND r.period_key < ? ORDER BY r.period_key DESC LIMIT 1",
                   {channelId, kind, periodKey});
}

// exists decides between rewriting the row found by id and inserting a new one. An update keeps
// the channel, kind and period and bumps version, while an insert leaves version to the table.
void saveReview(db::Connection& conn, const std::string& channelId, const Review& r, bool exists) {
  if (exists) {
    auto st = conn.cached(
        "UPDATE channel_reviews SET summary = ?, completed_by = ?, completed_at = ?, version = version + 1 "
        "WHERE id = ?");
    st->bindAll(r.summary, r.completedBy, r.completedAt, r.id).run();
    return;
  }
  auto st = conn.cached(
      "INSERT INTO channel_reviews (id, channel_id, kind, period_key, summary, completed_by, completed_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  st->bindAll(r.id, channelId, r.kind, r.periodKey, r.summary, r.completedBy, r.completedAt).run();
}

// Company ids of the user's memberships, sorted, so callers bind them in a fixed order.
std::vector<std::string> companiesOf(db::Connection& conn, const std::string& userId) {
  auto st = conn.cached("SELECT company_id FROM memberships WHERE user_id = ? ORDER BY company_id");
  st->bindAll(userId);
  std::vector<std::string> out;
  while (st->step()) out.push_back(st->text(0));
  return out;
}

// Returns nullopt when the task is missing, is soft-deleted, or belongs to a company other than
// the one given.
std::optional<std::string> taskTitle(db::Connection& conn, const std::string& taskId, const std::string& companyId) {
  auto st = conn.cached("SELECT title FROM tasks WHERE id = ? AND company_id = ? AND deleted_at IS NULL");
  st->bindAll(taskId, companyId);
  if (!st->step()) return std::nullopt;
  return st->text(0);
}

// Records which item the message became and that item's number. It also bumps the message version
// so readers holding the old version see the change.
void setConvertedItem(db::Connection& conn, const std::string& messageId, const std::string& itemId, int64_t number) {
  auto st = conn.cached(
      "UPDATE channel_messages SET converted_item_id = ?, converted_item_number = ?, version = version + 1 "
      "WHERE id = ?");
  st->bindAll(itemId, number, messageId).run();
}

namespace {

// Aliased k and joined to users for the author's name. Deleted comments can still be read through
// this map.
const db::Columns<ItemComment>& commentColumns() {
  static const auto columns = db::Columns<ItemComment>()
                                  .add("k.id", &ItemComment::id)
                                  .add("k.item_id", &ItemComment::itemId)
                                  .add("k.author_id", &ItemComment::authorId)
                                  .add("u.display_name", &ItemComment::authorName)
                                  .add("k.kind", &ItemComment::kind)
                                  .add("k.pinned", &ItemComment::pinned)
                                  .add("k.body", &ItemComment::body)
                                  .add("k.client_request_id", &ItemComment::clientRequestId)
                                  .add("k.created_at", &ItemComment::createdAt)
                                  .add("k.edited_at", &ItemComment::editedAt)
                                  .add("k.deleted_at", &ItemComment::deletedAt)
                                  .add("k.version", &ItemComment::version);
  return columns;
}

// Works like oneReview: the where text follows the join and values bind in order, but every
// matching row is returned.
std::vector<ItemComment> readComments(const std::string& where, db::Connection& conn,
                                      const std::vector<Value>& values) {
  auto st = conn.prepare("SELECT " + commentColumns().list() +
                         " FROM channel_item_comments k JOIN users u ON u.id = k.author_id " + where);
  bindValues(st, values);
  std::vector<ItemComment> out;
  while (st.step()) out.push_back(commentColumns().read(st));
  return out;
}

}  // namespace

// All comments of the item, oldest first and capped at limit, deleted ones included.
std::vector<ItemComment> comments(db::Connection& conn, const std::string& itemId, int limit) {
  return readComments("WHERE k.item_id = ? ORDER BY k.created_at, k.id LIMIT ?", conn,
                      {itemId, static_cast<int64_t>(limit)});
}

// Only pinned comments that are not deleted, with no cap.
std::vector<ItemComment> pinnedNotes(db::Connection& conn, const std::string& itemId) {
  return readComments("WHERE k.item_id = ? AND k.pinned <> 0 AND k.deleted_at IS NULL ORDER BY k.created_at, k.id",
                      conn, {itemId});
}

// Finds a comment this author already created on this item for the same client request, so a
// repeated request can return it instead of inserting again. If several rows match, the first is
// taken.
std::optional<ItemComment> commentByRequest(db::Connection& conn, const std::string& itemId,
                                            const std::string& authorId, const std::string& clientRequestId) {
  auto rows = readComments("WHERE k.item_id = ? AND k.author_id = ? AND k.client_request_id = ?", conn,
                           {itemId, authorId, clientRequestId});
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// Edited time, deleted time and version are not written here, so a new comment starts with the
// table's values for them.
void insertComment(db::Connection& conn, const std::string& channelId, const ItemComment& k) {
  auto st = conn.cached(
      "INSERT INTO channel_item_comments (id, channel_id, item_id, author_id, kind, pinned, body, client_request_id, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st->bindAll(k.id, channelId, k.itemId, k.authorId, k.kind, k.pinned, k.body, k.clientRequestId, k.createdAt).run();
}

}  // namespace tesela::modules::channel::store
