/*
 * Runs the SQL behind direct channels: channels with their members, messages joined to their
 * authors and replied-to messages, revisions, read marks, settings, one-to-one pairing, task
 * requests and a shared event log. Column maps pair qualified columns with struct fields; each is
 * built once and gives both the SELECT list and the row reader, so the aliases in each query must
 * match the map it reads with. Mentions are stored as JSON text: mentionsText writes it and
 * readMessage parses it back. Sequence numbers, the channel lock and event ids come from updating
 * a single row and rely on that row staying locked until the caller's transaction ends, while
 * prune opens its own transaction.
 */
#include "modules/channel/store.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "db/columns.h"
#include "db/database.h"

namespace tesela::modules::channel::store {
namespace {

// The columns use the `c` alias, so this map only fits queries that name channels `c`, as find and
// channelsOf do; the static is built on the first call and shared afterwards.
const db::Columns<Channel>& channelColumns() {
  static const auto columns = db::Columns<Channel>()
                                  .add("c.id", &Channel::id)
                                  .add("c.status", &Channel::status)
                                  .add("c.title", &Channel::title)
                                  .add("c.no_reply_hours", &Channel::noReplyHours)
                                  .add("c.feature_tasks", &Channel::tasks)
                                  .add("c.feature_attachments", &Channel::attachments)
                                  .add("c.feature_projects", &Channel::projects)
                                  .add("c.feature_company_contacts", &Channel::companyContacts)
                                  .add("c.last_seq", &Channel::lastSeq)
                                  .add("c.created_by", &Channel::createdBy)
                                  .add("c.created_at", &Channel::createdAt)
                                  .add("c.updated_at", &Channel::updatedAt)
                                  .add("c.version", &Channel::version);
  return columns;
}

// Mixes `m` (channel_members) and `u` (users), so it only fits a query that joins users as `u`,
// which is what members does.
const db::Columns<Member>& memberColumns() {
  static const auto columns = db::Columns<Member>()
                                  .add("m.user_id", &Member::userId)
                                  .add("u.display_name", &Member::displayName)
                                  .add("m.last_read_seq", &Member::lastReadSeq)
                                  .add("m.notify_level", &Member::notifyLevel)
                                  .add("m.show_preview", &Member::showPreview)
                                  .add("m.muted_until", &Member::mutedUntil)
                                  .add("m.version", &Member::version);
  return columns;
}

// A message row; its mentions come as JSON text and are read after.
struct MessageRow : Message {
  // The raw mentions column, kept outside Message so the column map can fill it; readMessage turns
  // it into Message::mentions.
  std::string mentionsJson;
};

// A field of the message, as a field of the row that extends it.
template <typename T>
T MessageRow::*field(T Message::*f) {
  // A pointer to a member of the base converts implicitly to a pointer to a member of the derived
  // struct, which lets Message fields go into a MessageRow column map.
  return f;
}

// Aliases: `m` is the message, `a` its author and `r` the message it replies to; selectMessages
// must join them under those names.
const db::Columns<MessageRow>& messageColumns() {
  static const auto columns = db::Columns<MessageRow>()
                                  .add("m.id", field(&Message::id))
                                  .add("m.channel_id", field(&Message::channelId))
                                  .add("m.kind", field(&Message::kind))
                                  .add("m.seq", field(&Message::seq))
                                  .add("m.version", field(&Message::version))
                                  .add("m.created_at", field(&Message::createdAt))
                                  .add("m.author_id", field(&Message::authorId))
                                  .add("a.display_name", field(&Message::authorName))
                                  .add("m.body", field(&Message::body))
                                  .add("m.company_id", field(&Message::companyId))
                                  .add("m.reply_to_id", field(&Message::replyToId))
                                  .add("r.body", field(&Message::replyBody))
                                  .add("r.deleted_at", field(&Message::replyDeletedAt))
                                  .add("m.client_message_id", field(&Message::clientMessageId))
                                  .add("m.converted_item_id", field(&Message::convertedItemId))
                                  .add("m.converted_item_number", field(&Message::convertedItemNumber))
                                  .add("m.system_item_id", field(&Message::systemItemId))
                                  .add("m.edited_at", field(&Message::editedAt))
                                  .add("m.deleted_at", field(&Message::deletedAt))
                                  .add("m.mentions", &MessageRow::mentionsJson);
  return columns;
}

// LEFT JOINs keep messages with no author or no reply, and for those the `a` and `r` columns come
// back NULL. The trailing space lets callers append their WHERE clause directly.
std::string selectMessages() {
  return "SELECT " + messageColumns().list() +
         " FROM channel_messages m LEFT JOIN users a ON a.id = m.author_id "
         "LEFT JOIN channel_messages r ON r.id = m.reply_to_id ";
}

Message readMessage(const db::Statement& st) {
  MessageRow row = messageColumns().read(st);
  // Only the Message part is moved out, so row.mentionsJson can still be read on the next line.
  Message m = std::move(static_cast<Message&>(row));
  // Parsing with exceptions off turns malformed text into a discarded value, which is not an
  // array, so mentions stay empty. Entries that are not strings are skipped; for example, ["u1",2]
  // gives just "u1".
  const auto ids = nlohmann::json::parse(row.mentionsJson, nullptr, false);
  if (ids.is_array())
    for (const auto& id : ids)
      if (id.is_string()) m.mentions.push_back(id.get<std::string>());
  return m;
}

std::vector<Message> readMessages(db::Statement& st) {
  std::vector<Message> out;
  while (st.step()) out.push_back(readMessage(st));
  return out;
}

// An empty list gives "[]", the same text deleteMessage writes.
std::string mentionsText(const std::vector<std::string>& ids) { return nlohmann::json(ids).dump(); }

// Ordered by join time and then by id; insertChannel gives each member a distinct joined_at, so
// this returns them in the order they were inserted.
std::vector<Member> members(db::Connection& conn, const std::string& channelId) {
  auto st = conn.cached("SELECT " + memberColumns().list() +
                        " FROM channel_members m JOIN users u ON u.id = m.user_id WHERE m.channel_id = ? "
                        "ORDER BY m.joined_at, m.user_id");
  st->bindAll(channelId);
  std::vector<Member> out;
  while (st->step()) out.push_back(memberColumns().read(*st));
  return out;
}

}  // namespace

// A no-op write that takes the row's write lock; if no channel has this id, no row is touched and
// nothing is locked.
void lock(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("UPDATE channels SET last_seq = last_seq WHERE id = ?");
  st->bindAll(id).run();
}

std::optional<Channel> find(db::Connection& conn, const std::string& id) {
  std::optional<Channel> c;
  {
    // The block lets the channel statement go before members runs its own query on the same
    // connection.
    auto st = conn.cached("SELECT " + channelColumns().list() + " FROM channels c WHERE c.id = ?");
    st->bindAll(id);
    // When the channel is missing, the member query is never run.
    if (!st->step()) return std::nullopt;
    c = channelColumns().read(*st);
  }
  c->members = members(conn, id);
  return c;
}

std::vector<Channel> channelsOf(db::Connection& conn, const std::string& userId) {
  std::vector<Channel> out;
  {
    // The join on `me` keeps only channels the person belongs to; ties in updated_at are broken by
    // id, so the order is stable.
    auto st = conn.cached("SELECT " + channelColumns().list() +
                          " FROM channels c JOIN channel_members me ON me.channel_id = c.id AND me.user_id = ? "
                          "ORDER BY c.updated_at DESC, c.id");
    st->bindAll(userId);
    while (st->step()) out.push_back(channelColumns().read(*st));
  }
  // Members are loaded with one extra query per channel, after the channel statement is done.
  for (auto& c : out) c.members = members(conn, c.id);
  return out;
}

std::vector<std::string> memberIds(db::Connection& conn, const std::string& channelId) {
  // No ORDER BY, so the order of ids is whatever the database returns.
  auto st = conn.cached("SELECT user_id FROM channel_members WHERE channel_id = ?");
  st->bindAll(channelId);
  std::vector<std::string> out;
  while (st->step()) out.push_back(st->text(0));
  return out;
}

std::vector<std::string> companionsOf(db::Connection& conn, const std::string& userId) {
  // The person's own membership row matches itself in the self-join, so they appear in the result;
  // DISTINCT folds people shared across several channels. Someone in no channel gets an empty
  // list.
  auto st = conn.cached(
      "SELECT DISTINCT o.user_id FROM channel_members me JOIN channel_members o ON o.channel_id = me.channel_id "
      "WHERE me.user_id = ?");
  st->bindAll(userId);
  std::vector<std::string> out;
  while (st->step()) out.push_back(st->text(0));
  return out;
}

int64_t unreadCount(db::Connection& conn, const Channel& c, const std::string& userId) {
  const Member* me = c.member(userId);
  auto st = conn.cached(
      "SELECT COUNT(*) FROM channel_messages WHERE channel_id = ? AND seq > ? AND kind = 'text' "
      "AND deleted_at IS NULL AND (author_id IS NULL OR author_id <> ?)");
  // A non-member counts from mark 0. Only live text messages count, and messages with no author
  // are included. Example: mark 5, messages at seq 6 and 7 from the other person and seq 8 from
  // the reader give 2.
  st->bindAll(c.id, me ? me->lastReadSeq : 0, userId);
  // COUNT always returns one row, so the step result is not checked.
  st->step();
  return st->int64(0);
}

std::optional<Message> findMessage(db::Connection& conn, const std::string& channelId, const std::string& id) {
  // Matching on the channel as well means an id from another channel finds nothing.
  auto st = conn.cached(selectMessages() + "WHERE m.id = ? AND m.channel_id = ?");
  st->bindAll(id, channelId);
  if (!st->step()) return std::nullopt;
  return readMessage(*st);
}

std::optional<Message> findByClientId(db::Connection& conn, const std::string& channelId, const std::string& authorId,
                                      const std::string& clientMessageId) {
  // Matches on the author as well, so two authors can use the same client message id without
  // clashing.
  auto st = conn.cached(selectMessages() + "WHERE m.channel_id = ? AND m.author_id = ? AND m.client_message_id = ?");
  st->bindAll(channelId, authorId, clientMessageId);
  if (!st->step()) return std::nullopt;
  return readMessage(*st);
}

std::optional<Message> lastMessage(db::Connection& conn, const std::string& channelId, bool textOnly) {
  // With textOnly, deleted and non-text messages are skipped; without it, the newest row by seq is
  // returned even if it is deleted.
  auto st = conn.cached(selectMessages() + (textOnly ? "WHERE m.channel_id = ? AND m.kind = 'text' AND m.deleted_at IS NULL "
                                                     : "WHERE m.channel_id = ? ") +
                        "ORDER BY m.seq DESC LIMIT 1");
  st->bindAll(channelId);
  if (!st->step()) return std::nullopt;
  return readMessage(*st);
}

std::vector<Message> page(db::Connection& conn, const std::string& channelId, std::optional<int64_t> before,
                          int limit, bool& more) {
  auto st = conn.cached(selectMessages() + "WHERE m.channel_id = ? AND m.seq < ? ORDER BY m.seq DESC LIMIT ?");
  // No `before` means INT64_MAX, so the page starts at the latest message. One extra row is
  // requested to learn whether older ones exist; limit is widened before adding 1 so that INT_MAX
  // cannot overflow.
  st->bindAll(channelId, before.value_or(INT64_MAX), static_cast<int64_t>(limit) + 1);
  auto rows = readMessages(*st);
  more = static_cast<int>(rows.size()) > limit;
  // Rows are newest first, so pop_back drops the oldest, the extra one. Example: limit 50 and 51
  // rows gives more = true and 50 rows, which are then reversed into ascending order.
  if (more) rows.pop_back();
  std::reverse(rows.begin(), rows.end());
  return rows;
}

std::vector<Message> allMessages(db::Connection& conn, const std::string& channelId) {
  // Uses a one-off prepared statement rather than the cache, and reads every message of the
  // channel, deleted ones included.
  auto st = conn.prepare(selectMessages() + "WHERE m.channel_id = ? ORDER BY m.seq");
  st.bindAll(channelId);
  return readMessages(st);
}

int64_t nextSeq(db::Connection& conn, const std::string& channelId) {
  // Increments and reads back in one statement, so two writers in the same channel cannot get the
  // same seq while the row lock is held.
  auto st = conn.cached("UPDATE channels SET last_seq = last_seq + 1 WHERE id = ? RETURNING last_seq");
  st->bindAll(channelId);
  st->step();
  return st->int64(0);
}

void insertMessage(db::Connection& conn, const Message& m) {
  auto st = conn.cached(
      "INSERT INTO channel_messages (id, channel_id, seq, kind, author_id, body, company_id, mentions, reply_to_id, "
      "client_message_id, converted_item_id, converted_item_number, system_item_id, created_at, edited_at, deleted_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st->bindAll(m.id, m.channelId, m.seq, m.kind, m.authorId, m.body, m.companyId, mentionsText(m.mentions), m.replyToId,
              m.clientMessageId, m.convertedItemId, m.convertedItemNumber, m.systemItemId, m.createdAt, m.editedAt,
              m.deletedAt)
      .run();
  // Only moves updated_at forward: an older createdAt matches no row, so inserting a backdated
  // message leaves the channel's activity time as it is.
  auto touch = conn.cached("UPDATE channels SET updated_at = ? WHERE id = ? AND updated_at < ?");
  touch->bindAll(m.createdAt, m.channelId, m.createdAt).run();
}

void editMessage(db::Connection& conn, const std::string& id, const std::string& body,
                 const std::vector<std::string>& mentions, int64_t now) {
  // Not limited to a channel, so callers must have checked that the message belongs to theirs; the
  // version increases on each edit.
  auto st = conn.cached(
      "UPDATE channel_messages SET body = ?, mentions = ?, edited_at = ?, version = version + 1 WHERE id = ?");
  st->bindAll(body, mentionsText(mentions), now, id).run();
}

void deleteMessage(db::Connection& conn, const std::string& id, int64_t now) {
  // A soft delete: the row and its seq stay, the body becomes NULL and the mentions "[]", so
  // readMessage gives an empty mentions list.
  auto st = conn.cached(
      "UPDATE channel_messages SET body = NULL, mentions = '[]', deleted_at = ?, version = version + 1 WHERE id = ?");
  st->bindAll(now, id).run();
}

void addRevision(db::Connection& conn, const std::string& channelId, const std::string& entityType,
                 const std::string& entityId, const std::string& reason, const std::string& userId,
                 const std::optional<std::string>& previousBody, int64_t now) {
  auto st = conn.cached(
      "INSERT INTO channel_revisions (id, channel_id, entity_type, entity_id, reason, revised_by, revised_at, "
      "previous_body) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  // Each revision gets a new uuid; previousBody may be empty, for example when the earlier body
  // was already gone.
  st->bindAll(crypto::uuid(), channelId, entityType, entityId, reason, userId, now, previousBody).run();
}

std::vector<Revision> revisions(db::Connection& conn, const std::string& channelId, const std::string& entityType,
                                const std::string& entityId) {
  // The inner join drops revisions whose author has no users row. Rows come newest first, with id
  // breaking ties.
  auto st = conn.cached(
      "SELECT r.id, r.reason, u.display_name, r.revised_at, r.previous_body FROM channel_revisions r "
      "JOIN users u ON u.id = r.revised_by WHERE r.channel_id = ? AND r.entity_type = ? AND r.entity_id = ? "
      "ORDER BY r.revised_at DESC, r.id");
  st->bindAll(channelId, entityType, entityId);
  std::vector<Revision> out;
  while (st->step()) out.push_back({st->text(0), st->text(1), st->text(2), st->int64(3), st->optionalText(4)});
  return out;
}

bool markRead(db::Connection& conn, const std::string& channelId, const std::string& userId, int64_t seq) {
  // `last_read_seq < ?` keeps the mark moving forward only: a mark at 10 and a seq of 8 change
  // nothing, and the call returns false.
  auto st = conn.cached(
      "UPDATE channel_members SET last_read_seq = ? WHERE channel_id = ? AND user_id = ? AND last_read_seq < ?");
  st->bindAll(seq, channelId, userId, seq).run();
  // changes() reports the rows touched by the last statement, so it is also 0 when the person is
  // not a member.
  return conn.changes() > 0;
}

void updateSettings(db::Connection& conn, const Channel& c, const std::optional<std::string>& title, int64_t hours,
                    int64_t now) {
  auto st = conn.cached(
      "UPDATE channels SET title = ?, no_reply_hours = ?, updated_at = ?, version = version + 1 WHERE id = ?");
  st->bindAll(title, hours, now, c.id).run();
}

void updateStatus(db::Connection& conn, const Channel& c, const std::string& status, int64_t now) {
  auto st = conn.cached("UPDATE channels SET status = ?, updated_at = ?, version = version + 1 WHERE id = ?");
  st->bindAll(status, now, c.id).run();
}

void updatePreferences(db::Connection& conn, const std::string& channelId, const Member& m) {
  // Writes all three preferences at once, keyed by the member's own userId.
  auto st = conn.cached(
      "UPDATE channel_members SET notify_level = ?, show_preview = ?, muted_until = ?, version = version + 1 "
      "WHERE channel_id = ? AND user_id = ?");
  st->bindAll(m.notifyLevel, m.showPreview, m.mutedUntil, channelId, m.userId).run();
}

std::optional<std::string> activePerson(db::Connection& conn, const std::string& userId) {
  // A missing account and a disabled one both give nothing.
  auto st = conn.cached("SELECT display_name FROM users WHERE id = ? AND disabled_at IS NULL");
  st->bindAll(userId);
  if (!st->step()) return std::nullopt;
  return st->text(0);
}

namespace {
// Puts the smaller id first, so the key does not depend on argument order: ("b","a") and ("a","b")
// both give "a|b".
std::string pairKey(const std::string& a, const std::string& b) { return a < b ? a + "|" + b : b + "|" + a; }
}  // namespace

std::optional<std::string> channelOfPair(db::Connection& conn, const std::string& a, const std::string& b) {
  auto st = conn.cached("SELECT id FROM channels WHERE pair_key = ?");
  st->bindAll(pairKey(a, b));
  if (!st->step()) return std::nullopt;
  return st->text(0);
}

void insertChannel(db::Connection& conn, const std::string& id, const std::string& createdBy,
                   const std::vector<std::string>& members, int64_t now) {
  auto st = conn.cached(
      "INSERT INTO channels (id, status, pair_key, created_by, created_at, updated_at) VALUES (?, 'active', ?, ?, ?, ?)");
  // at() throws std::out_of_range when there are fewer than two members, and the pair key is built
  // from the first two only.
  st->bindAll(id, pairKey(members.at(0), members.at(1)), createdBy, now, now).run();
  auto member = conn.cached("INSERT INTO channel_members (channel_id, user_id, joined_at) VALUES (?, ?, ?)");
  for (size_t i = 0; i < members.size(); ++i) {
    // Joined one after the other, so that the order of members never changes.
    member->bindAll(id, members[i], now + static_cast<int64_t>(i)).run();
    // Resets the cached statement so it can be bound again for the next member.
    member->reset();
  }
}

std::optional<TaskRequest> taskRequest(db::Connection& conn, const std::string& channelId,
                                       const std::string& clientRequestId) {
  // A client request id is looked up within one channel, so a repeated request there finds the row
  // its first attempt stored.
  auto st = conn.cached(
      "SELECT message_id, company_id, task_id, title FROM channel_task_requests WHERE channel_id = ? "
      "AND client_request_id = ?");
  st->bindAll(channelId, clientRequestId);
  if (!st->step()) return std::nullopt;
  return TaskRequest{st->text(0), st->text(1), st->text(2), st->text(3)};
}

void insertTaskRequest(db::Connection& conn, const std::string& channelId, const std::string& clientRequestId,
                       const TaskRequest& r, int64_t now) {
  auto st = conn.cached(
      "INSERT INTO channel_task_requests (channel_id, client_request_id, message_id, company_id, task_id, title, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
  st->bindAll(channelId, clientRequestId, r.messageId, r.companyId, r.taskId, r.title, now).run();
}

// Event ids come from the counter row rather than from the table, so they keep rising after prune
// has deleted rows and an id is never reused.
void appendEvent(db::Connection& conn, const std::string& channelId, const std::string& type,
                 const std::optional<std::string>& entityId, const std::optional<int64_t>& seq, int64_t now) {
  int64_t id = 0;
  {
    // The counter row stays locked until this transaction ends, so events commit in id order.
    auto next = conn.cached("UPDATE channel_event_counter SET last_id = last_id + 1 WHERE id = 1 RETURNING last_id");
    next->step();
    id = next->int64(0);
  }
  auto st = conn.cached(
      "INSERT INTO channel_events (id, channel_id, type, entity_id, seq, created_at) VALUES (?, ?, ?, ?, ?, ?)");
  st->bindAll(id, channelId, type, entityId, seq, now).run();
  conn.publish("channel.event");
}

std::vector<Event> eventsAfter(db::Connection& conn, int64_t afterId, int limit) {
  // Strictly after afterId and ascending, so a reader can pass the last id it saw to get the next
  // batch.
  auto st = conn.cached(
      "SELECT id, channel_id, type, entity_id, seq FROM channel_events WHERE id > ? ORDER BY id LIMIT ?");
  st->bindAll(afterId, static_cast<int64_t>(limit));
  std::vector<Event> out;
  while (st->step()) {
    Event e{st->int64(0), st->text(1), st->text(2), st->optionalText(3), std::nullopt};
    // seq is checked for NULL first, since int64 alone would not tell a NULL apart from a value.
    if (!st->isNull(4)) e.seq = st->int64(4);
    out.push_back(std::move(e));
  }
  return out;
}

LogBounds logBounds(db::Connection& conn) {
  // Reads the counter row: the last id handed out and the oldest id still kept; a reader holding
  // an id below oldest has missed pruned events.
  auto st = conn.cached("SELECT last_id, oldest_id FROM channel_event_counter WHERE id = 1");
  st->step();
  return {st->int64(0), st->int64(1)};
}

void prune(db::Connection& conn, int64_t before) {
  conn.transaction([&] {
    // Finds the newest event created before the cutoff; MAX over no rows returns a single NULL,
    // which ends the prune with nothing deleted.
    auto last = conn.prepare("SELECT MAX(id) FROM channel_events WHERE created_at < ?");
    last.bindAll(before);
    if (!last.step() || last.isNull(0)) return;
    const int64_t upTo = last.int64(0);
    // Deletes by id rather than by time, so everything up to upTo goes even if a lower id has a
    // later created_at, and the kept log stays one unbroken range. Example: ids 1–10 and a cutoff
    // whose latest id is 7 delete 1–7.
    conn.prepare("DELETE FROM channel_events WHERE id <= ?").bindAll(upTo).run();
    // The oldest mark becomes upTo + 1 (8 in the example), and the `oldest_id <= ?` condition
    // stops it from moving backwards.
    conn.prepare("UPDATE channel_event_counter SET oldest_id = ? WHERE id = 1 AND oldest_id <= ?")
        .bindAll(upTo + 1, upTo)
        .run();
  });
}

}  // namespace tesela::modules::channel::store
