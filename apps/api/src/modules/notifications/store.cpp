/*
 * Runs the SQL for the notifications and notification_preferences tables, each statement filtered
 * by the person's id so a call only reads or changes that person's rows. Reads share one column
 * map that turns result rows into store::Row; the bulk updates share overIds, which appends the
 * person and the id list to a given UPDATE and reports how many rows changed. page walks
 * newest-first by (created_at, id), while claim takes unread, unclaimed rows oldest-first and
 * stamps claimed_at so later claims skip them.
 */
#include "modules/notifications/store.h"

#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"

namespace tesela::modules::notifications::store {
namespace {

// Built once on first use and shared by page, find and claim, which select columns().list() and
// read each row back through the same object, so select order and field order both come from this
// list.
const db::Columns<Row>& columns() {
  static const auto c = db::Columns<Row>()
                            .add("n.id", &Row::id)
                            .add("n.user_id", &Row::userId)
                            .add("n.kind", &Row::kind)
                            .add("n.title", &Row::title)
                            .add("n.company_id", &Row::companyId)
                            .add("n.body", &Row::body)
                            .add("n.link_path", &Row::linkPath)
                            .add("n.created_at", &Row::createdAt)
                            .add("n.read_at", &Row::readAt)
                            .add("n.archived_at", &Row::archivedAt);
  return c;
}

// Any status other than unread or archived, including all, hides archived notices; unread also
// hides read ones.
std::string statusCondition(const std::string& status) {
  if (status == "unread") return " AND n.read_at IS NULL AND n.archived_at IS NULL";
  if (status == "archived") return " AND n.archived_at IS NOT NULL";
  return " AND n.archived_at IS NULL";
}

// Runs `sql` (whose first value is the person, then `extra`, then the ids) over the person's ids.
int64_t overIds(db::Connection& conn, const std::string& sql, const std::string& userId,
                const std::vector<std::optional<int64_t>>& extra, const std::vector<std::string>& ids) {
  // No ids means no statement at all and 0 changed rows.
  if (ids.empty()) return 0;
  auto st = conn.prepare(sql + " WHERE user_id = ? AND id IN (" + http::placeholders(ids.size()) + ")");
  int i = 0;
  // Binding follows the text: the SET values in `extra` first, then user_id, then each id;
  // markRead with two ids binds now, the person, then the two ids.
  for (const auto& v : extra) st.bind(++i, v);
  st.bind(++i, userId);
  for (const auto& id : ids) st.bind(++i, id);
  st.run();
  // Counts rows the UPDATE touched, so ids of other people or unknown ids add nothing.
  return conn.changes();
}

}  // namespace

void insert(db::Connection& conn, const Row& r) {
  auto st = conn.cached(
      "INSERT INTO notifications (id, user_id, company_id, kind, title, body, link_path, created_at, read_at, "
      "archived_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st->bindAll(r.id, r.userId, r.companyId, r.kind, r.title, r.body, r.linkPath, r.createdAt, r.readAt, r.archivedAt)
      .run();
}

// The join on users makes a disabled person hold nothing, even while the permission row remains.
bool holds(db::Connection& conn, const std::string& userId, const std::string& companyId, const std::string& permission) {
  auto st = conn.cached(
      "SELECT 1 FROM membership_permissions mp JOIN users u ON u.id = mp.user_id "
      "WHERE mp.user_id = ? AND mp.company_id = ? AND mp.permission = ? AND u.disabled_at IS NULL");
  st->bindAll(userId, companyId, permission);
  return st->step();
}

bool userActive(db::Connection& conn, const std::string& userId) {
  auto st = conn.cached("SELECT 1 FROM users WHERE id = ? AND disabled_at IS NULL");
  st->bindAll(userId);
  return st->step();
}

std::vector<Row> page(db::Connection& conn, const Filter& f) {
  // Filters are appended in the same order as their bind calls below; changing one order without
  // the other misbinds values.
  std::string sql = "SELECT " + columns().list() + " FROM notifications n WHERE n.user_id = ?" + statusCondition(f.status);
  if (f.companyId) sql += " AND n.company_id = ?";
  // Keyset cursor: rows strictly older than the last one shown, or of the same instant with a
  // smaller id, matching the ORDER BY tie-break so rows sharing a created_at are neither skipped
  // nor repeated.
  if (f.before) sql += " AND (n.created_at < ? OR (n.created_at = ? AND n.id < ?))";
  sql += " ORDER BY n.created_at DESC, n.id DESC LIMIT ?";
  auto st = conn.prepare(sql);
  int i = 0;
  st.bind(++i, f.userId);
  if (f.companyId) st.bind(++i, *f.companyId);
  if (f.before) {
    st.bind(++i, f.before->first);
    st.bind(++i, f.before->first);
    st.bind(++i, f.before->second);
  }
  // One row past the limit: with limit 30, getting 31 rows tells the caller another page exists.
  st.bind(++i, f.limit + 1);
  std::vector<Row> out;
  while (st.step()) out.push_back(columns().read(st));
  return out;
}

std::optional<Row> find(db::Connection& conn, const std::string& userId, const std::string& id) {
  // Matching user_id as well means another person's notice id gives nullopt, the same as a missing
  // one.
  auto st = conn.prepare("SELECT " + columns().list() + " FROM notifications n WHERE n.user_id = ? AND n.id = ?");
  st.bindAll(userId, id);
  if (!st.step()) return std::nullopt;
  return columns().read(st);
}

int64_t unreadCount(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies) {
  std::string sql =
      "SELECT COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL AND archived_at IS NULL "
      "AND (company_id IS NULL";
  if (!companies.empty()) sql += " OR company_id IN (" + http::placeholders(companies.size()) + ")";
  auto st = conn.prepare(sql + ")");
  int i = 0;
  st.bind(++i, userId);
  for (const auto& c : companies) st.bind(++i, c);
  st.step();
  return st.int64(0);
}

int64_t markRead(db::Connection& conn, const std::string& userId, const std::vector<std::string>& ids, int64_t now) {
  // COALESCE keeps the first read time: marking an already-read notice again leaves read_at as it
  // was, though the row still counts in changes().
  return overIds(conn, "UPDATE notifications SET read_at = COALESCE(read_at, ?)", userId, {now}, ids);
}

int64_t markAllReadBefore(db::Connection& conn, const std::string& userId, int64_t before, int64_t now) {
  // Unlike markRead, this touches only unread rows created before `before`, archived ones
  // included, and stamps them with `now`.
  conn.prepare("UPDATE notifications SET read_at = ? WHERE user_id = ? AND read_at IS NULL AND created_at < ?")
      .bindAll(now, userId, before)
      .run();
  return conn.changes();
}

int64_t markUnread(db::Connection& conn, const std::string& userId, const std::vector<std::string>& ids) {
  return overIds(conn, "UPDATE notifications SET read_at = NULL", userId, {}, ids);
}

int64_t setArchived(db::Connection& conn, const std::string& userId, const std::vector<std::string>& ids,
                    std::optional<int64_t> at) {
  return overIds(conn, "UPDATE notifications SET archived_at = ?", userId, {at}, ids);
}

bool remove(db::Connection& conn, const std::string& userId, const std::string& id) {
  conn.prepare("DELETE FROM notifications WHERE user_id = ? AND id = ?").bindAll(userId, id).run();
  return conn.changes() > 0;
}

Preferences preferences(db::Connection& conn, const std::string& userId) {
  auto st = conn.cached("SELECT windows_enabled, muted_kinds, version FROM notification_preferences WHERE user_id = ?");
  st->bindAll(userId);
  // A person who never saved gets the Preferences defaults: windows off, nothing muted, version 1.
  if (!st->step()) return {};
  return {st->int64(0) != 0, st->text(1), st->int64(2)};
}

void savePreferences(db::Connection& conn, const std::string& userId, const Preferences& p) {
  // Upsert keyed on user_id: the first save inserts, later ones overwrite all three fields with
  // whatever version the caller passes; nothing here increments it.
  conn.prepare(
          "INSERT INTO notification_preferences (user_id, windows_enabled, muted_kinds, version) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (user_id) DO UPDATE SET windows_enabled = excluded.windows_enabled, "
          "muted_kinds = excluded.muted_kinds, version = excluded.version")
      .bindAll(userId, p.windowsEnabled, p.mutedKinds, p.version)
      .run();
}

std::vector<Row> claim(db::Connection& conn, const std::string& userId, int limit, int64_t now) {
  auto st = conn.prepare("SELECT " + columns().list() +
                         " FROM notifications n WHERE n.user_id = ? AND n.claimed_at IS NULL AND n.read_at IS NULL "
                         "AND n.archived_at IS NULL ORDER BY n.created_at, n.id LIMIT ?");
  st.bindAll(userId, limit);
  std::vector<Row> out;
  while (st.step()) out.push_back(columns().read(st));
  // claimed_at IS NULL keeps an already-stamped row from getting a second stamp; the one prepared
  // statement is rebound and reset for each row.
  auto mark = conn.prepare("UPDATE notifications SET claimed_at = ? WHERE id = ? AND claimed_at IS NULL");
  for (const auto& r : out) {
    mark.bindAll(now, r.id).run();
    mark.reset();
  }
  return out;
}

}  // namespace tesela::modules::notifications::store
