/*
 * Reads and writes channel items and the tables around them: assignees, per-user seen marks, rank
 * order, the activity log and counts. Every item SELECT goes through one column map that adds
 * derived columns: a live comment count, an attachment count and an unseen flag taken from the
 * reader's seen mark. Queries must therefore left-join the seen table as s, and selectItems does
 * this with the reader id as the first bound value. Rows are read through readItems, which fills
 * in assignees afterwards. Listing pages use keyset order: sortKeys gives the SQL keys and
 * itemSortKeys gives the same keys from an Item, so a caller can continue from a page's last row.
 */
#include <unordered_map>
#include <variant>

#include "core/crypto.h"
#include "core/timezone.h"
#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/channel/module.h"
#include "modules/channel/store.h"

namespace tesela::modules::channel::store {
namespace {

// The unseen column is 1 when the reader's seen version is below the item's version, and a missing
// seen row counts as 0. A reader who saw version 4 of an item now at version 5 gets 1.
const db::Columns<Item>& itemColumns() {
  static const auto columns = db::Columns<Item>()
                                  .add("i.id", &Item::id)
                                  .add("i.channel_id", &Item::channelId)
                                  .add("i.number", &Item::number)
                                  .add("i.version", &Item::version)
                                  .add("i.title", &Item::title)
                                  .add("i.description", &Item::description)
                                  .add("i.status", &Item::status)
                                  .add("i.level", &Item::level)
                                  .add("i.company_id", &Item::companyId)
                                  .add("i.due_at", &Item::dueAt)
                                  .add("i.due_all_day", &Item::dueAllDay)
                                  .add("i.waiting_on_user_id", &Item::waitingOnUserId)
                                  .add("i.waiting_since", &Item::waitingSince)
                                  .add("i.waiting_answered", &Item::waitingAnswered)
                                  .add("i.blocked_reason", &Item::blockedReason)
                                  .add("i.focus_week", &Item::focusWeek)
                                  .add("i.sort_rank", &Item::rank)
                                  .add("i.task_id", &Item::taskId)
                                  .add("i.task_request_id", &Item::taskRequestId)
                                  .add("i.source_message_id", &Item::sourceMessageId)
                                  .add("i.client_request_id", &Item::clientRequestId)
                                  .add("i.created_by", &Item::createdBy)
                                  .add("i.created_at", &Item::createdAt)
                                  .add("i.updated_at", &Item::updatedAt)
                                  .add("i.deleted_at", &Item::deletedAt)
                                  .add("(SELECT COUNT(*) FROM channel_item_comments k WHERE k.item_id = i.id "
                                       "AND k.deleted_at IS NULL)",
                                       &Item::commentCount)
                                  .add("(SELECT COUNT(*) FROM attachments a WHERE a.entity_type = 'channel_item' "
                                       "AND a.entity_id = i.id)",
                                       &Item::attachmentCount)
                                  .add("CASE WHEN COALESCE(s.seen_version, 0) < i.version THEN 1 ELSE 0 END",
                                       &Item::unseen);
  return columns;
}

}  // namespace

// Exposed so code outside the store namespace, such as dayItems, can select and read item rows
// with the same map.
std::string itemColumnsList() { return itemColumns().list(); }
Item readItemRow(const db::Statement& st) { return itemColumns().read(st); }

// Placeholders are 1-based, so the first value binds to index 1. std::visit calls bind with
// whichever alternative the Value holds.
void bindValues(db::Statement& st, const std::vector<Value>& values) {
  int index = 0;
  for (const auto& v : values) std::visit([&](const auto& x) { st.bind(++index, x); }, v);
}

namespace {

// The reader's seen mark is joined first, so its value is always the first one bound.
std::string selectItems() {
  return "SELECT " + itemColumns().list() +
         " FROM channel_items i LEFT JOIN channel_item_seen s ON s.item_id = i.id AND s.user_id = ? ";
}


// Clears the list before filling it, sorted by user id, so calling it twice does not duplicate
// entries.
void loadAssignees(db::Connection& conn, Item& item) {
  auto st = conn.cached("SELECT user_id FROM channel_item_assignees WHERE item_id = ? ORDER BY user_id");
  st->bindAll(item.id);
  item.assigneeIds.clear();
  while (st->step()) item.assigneeIds.push_back(st->text(0));
}

// The responsibles of a whole page in one read, not one per item.
std::vector<Item> readItems(db::Connection& conn, db::Statement& st) {
  std::vector<Item> out;
  while (st.step()) out.push_back(itemColumns().read(st));
  // A single row uses one cached query, and an empty page needs nothing. Otherwise one IN query
  // fetches the assignees of every row, and the map routes each pair to its item. The pointers
  // stay valid because out is not resized once the map is built.
  if (out.size() == 1) loadAssignees(conn, out.front());
  if (out.size() <= 1) return out;
  std::unordered_map<std::string, Item*> byId;
  for (auto& item : out) byId.emplace(item.id, &item);
  auto a = conn.prepare("SELECT item_id, user_id FROM channel_item_assignees WHERE item_id IN (" +
                        http::placeholders(out.size()) + ") ORDER BY item_id, user_id");
  int i = 0;
  for (const auto& item : out) a.bind(++i, item.id);
  while (a.step()) byId.at(a.text(0))->assigneeIds.push_back(a.text(1));
  return out;
}

// values must start with the reader id for the seen join, followed by the values of where. Only
// the first row is returned.
std::optional<Item> one(db::Connection& conn, const std::string& where, const std::vector<Value>& values) {
  auto st = conn.prepare(selectItems() + where);
  bindValues(st, values);
  auto rows = readItems(conn, st);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}


// Each sort as whole-number keys, all ascending, then the id: a page goes on from its last row by
// comparing the tuple, the same on both engines. itemSortKeys must give the same values.
std::vector<std::string> sortKeys(const std::string& sort) {
  // Dated items get key 0 and sort by due time, then rank. Undated items get key 1 and a due value
  // of 0 so they still compare as whole numbers.
  if (sort == "due") return {"CASE WHEN i.due_at IS NULL THEN 1 ELSE 0 END", "COALESCE(i.due_at, 0)", "i.sort_rank"};
  // Unknown levels sort after normal with the value 3, matching levelOrder.
  if (sort == "level")
    return {"CASE i.level WHEN 'urgent' THEN 0 WHEN 'high' THEN 1 WHEN 'normal' THEN 2 ELSE 3 END", "i.sort_rank"};
  // Negated so that ascending order lists the latest update first: times 200 and 100 become -200
  // and -100.
  if (sort == "updated") return {"-i.updated_at"};
  return {"i.sort_rank"};
}

// Must stay in step with the CASE in the level branch of sortKeys.
int64_t levelOrder(const std::string& level) {
  if (level == "urgent") return 0;
  if (level == "high") return 1;
  if (level == "normal") return 2;
  return 3;
}

// Filters on one assignee. Each use adds one placeholder, so the user ids must be bound in the
// order the text is joined.
const char* kAssignee = "EXISTS (SELECT 1 FROM channel_item_assignees a WHERE a.item_id = i.id AND a.user_id = ?)";

}  // namespace

std::vector<Item> items(db::Connection& conn, const std::string& channelId, const std::string& readerId,
                        const std::string& otherId, const std::vector<std::string>& companies,
                        const ItemFilter& f, int64_t now, int64_t limit, const std::optional<ItemPosition>& after) {
  // Values are appended in the order their placeholders appear: the reader for the seen join, the
  // channel, the visible companies, each optional filter, then the cursor and the limit last.
  std::vector<Value> values = {readerId, channelId};
  // With no companies, only general items (those with no company) are visible. Otherwise an IN
  // list of the reader's companies is added.
  std::string where = "WHERE i.channel_id = ?";
  where += " AND (i.company_id IS NULL" +
           (companies.empty() ? std::string() : " OR i.company_id IN (" + http::placeholders(companies.size()) + ")") +
           ")";
  for (const auto& c : companies) values.emplace_back(c);
  // 'general' keeps only items without a company, 'all' adds nothing, and any other value is taken
  // as one company id.
  if (f.company == "general") {
    where += " AND i.company_id IS NULL";
  } else if (f.company != "all") {
    where += " AND i.company_id = ?";
    values.emplace_back(f.company);
  }
  // Only the trash view shows soft-deleted items. The list, waiting and done views add status
  // filters, and any other view keeps every status.
  if (f.view == "trash") where += " AND i.deleted_at IS NOT NULL";
  else where += " AND i.deleted_at IS NULL";
  if (f.view == "list") where += " AND i.status IN ('new', 'in_progress', 'waiting_reply', 'blocked')";
  else if (f.view == "waiting") where += " AND i.status = 'waiting_reply'";
  else if (f.view == "done") where += " AND i.status IN ('done', 'discarded')";
  // 'other' means assigned to the other user and not to the reader, and 'both' means assigned to
  // both. Each EXISTS binds its own id.
  if (f.assignee == "me") {
    where += std::string(" AND ") + kAssignee;
    values.emplace_back(readerId);
  } else if (f.assignee == "other") {
    where += std::string(" AND ") + kAssignee + " AND NOT " + kAssignee;
    values.emplace_back(otherId);
    values.emplace_back(readerId);
  } else if (f.assignee == "both") {
    where += std::string(" AND ") + kAssignee + " AND " + kAssignee;
    values.emplace_back(readerId);
    values.emplace_back(otherId);
  }
  if (f.overdue) {
    // An all-day item is overdue once its Mexico City day is over.
    where += " AND i.status IN ('new', 'in_progress', 'waiting_reply', 'blocked') AND i.due_at IS NOT NULL AND "
             "((i.due_all_day = 0 AND i.due_at < ?) OR (i.due_all_day <> 0 AND i.due_at < ?))";
    // Timed items compare with now, and all-day items with the instant of the local day that
    // contains now.
    values.emplace_back(now);
    values.emplace_back(tz::instantOf(tz::localDay(now)));
  }
  if (f.focusWeek) {
    where += " AND i.focus_week = ?";
    values.emplace_back(*f.focusWeek);
  }
  if (f.q) {
    where += " AND (LOWER(i.title) LIKE ? ESCAPE '\\' OR LOWER(COALESCE(i.description, '')) LIKE ? ESCAPE '\\')";
    // The same pattern is bound twice, once for the title test and once for the description test.
    values.emplace_back(likePattern(*f.q));
    values.emplace_back(likePattern(*f.q));
  }
  const auto keys = sortKeys(f.sort);
  std::string tuple, order;
  // tuple and order hold the same keys. The cursor and the ORDER BY both end with i.id, so rows
  // with equal keys still have a single order.
  for (const auto& k : keys) tuple += k + ", ", order += k + ", ";
  if (after) {
    where += " AND (" + tuple + "i.id) > (" + http::placeholders(keys.size() + 1) + ")";
    for (auto k : after->keys) values.emplace_back(k);
    values.emplace_back(after->id);
  }
  auto st = conn.prepare(selectItems() + where + " ORDER BY " + order + "i.id LIMIT ?");
  // The limit is always the last placeholder.
  values.emplace_back(limit);
  bindValues(st, values);
  return readItems(conn, st);
}

// Lets callers check that a cursor has the right number of keys for the sort.
size_t itemSortKeyCount(const std::string& sort) { return sortKeys(sort).size(); }

// Mirrors sortKeys. Under 'due', an item due at 500 with rank 3 gives {0, 500, 3}, and without a
// due date it gives {1, 0, 3}.
std::vector<int64_t> itemSortKeys(const std::string& sort, const Item& item) {
  if (sort == "due") return {item.dueAt ? 0 : 1, item.dueAt.value_or(0), item.rank};
  if (sort == "level") return {levelOrder(item.level), item.rank};
  if (sort == "updated") return {-item.updatedAt};
  return {item.rank};
}

// The reader id comes first for the seen join, then the values of where.
std::optional<Item> findItem(db::Connection& conn, const std::string& channelId, const std::string& id,
                             const std::string& readerId) {
  return one(conn, "WHERE i.id = ? AND i.channel_id = ?", {readerId, id, channelId});
}

// Finds an item this creator already made for the same client request, so a retried create can
// return it.
std::optional<Item> itemByRequest(db::Connection& conn, const std::string& channelId, const std::string& createdBy,
                                  const std::string& clientRequestId, const std::string& readerId) {
  return one(conn, "WHERE i.channel_id = ? AND i.created_by = ? AND i.client_request_id = ?",
             {readerId, channelId, createdBy, clientRequestId});
}

// Counts open items per company, with NULL meaning general, and how many of them wait for a reply.
// Deleted and closed items are left out, and a company with no open items gets no row.
std::vector<ItemTally> itemTallies(db::Connection& conn, const std::string& channelId) {
  auto st = conn.cached(
      "SELECT company_id, COUNT(*), SUM(CASE WHEN status = 'waiting_reply' THEN 1 ELSE 0 END) FROM channel_items "
      "WHERE channel_id = ? AND deleted_at IS NULL AND status IN ('new', 'in_progress', 'waiting_reply', 'blocked') "
      "GROUP BY company_id");
  st->bindAll(channelId);
  std::vector<ItemTally> out;
  while (st->step()) out.push_back({st->optionalText(0), st->int64(1), st->int64(2)});
  return out;
}

// Counts the channel's open items that wait on this user, limited to general items and those of
// the given companies. COUNT always yields one row.
int64_t waitingOn(db::Connection& conn, const std::string& channelId, const std::string& userId,
                  const std::vector<std::string>& companies) {
  auto st = conn.prepare(
      "SELECT COUNT(*) FROM channel_items WHERE channel_id = ? AND deleted_at IS NULL AND status = 'waiting_reply' "
      "AND waiting_on_user_id = ? AND (company_id IS NULL" +
      (companies.empty() ? std::string() : " OR company_id IN (" + http::placeholders(companies.size()) + ")") + ")");
  std::vector<Value> values = {channelId, userId};
  for (const auto& c : companies) values.emplace_back(c);
  bindValues(st, values);
  st.step();
  return st.int64(0);
}

// Increments the channel's counter and reads the new value in one statement, so items created one
// after another get consecutive numbers: a counter at 7 gives 8.
int64_t nextItemNumber(db::Connection& conn, const std::string& channelId) {
  auto st = conn.cached("UPDATE channels SET last_item_number = last_item_number + 1 WHERE id = ? "
                        "RETURNING last_item_number");
  st->bindAll(channelId);
  st->step();
  return st->int64(0);
}

// Returns a rank one step beyond the current top or bottom: with a minimum of 10, the top gets 10
// - kRankStep. A channel with no items gives 0, because MIN and MAX over no rows are NULL. Deleted
// items count here too.
int64_t edgeRank(db::Connection& conn, const std::string& channelId, bool top) {
  auto st = conn.cached(top ? "SELECT MIN(sort_rank) FROM channel_items WHERE channel_id = ?"
                            : "SELECT MAX(sort_rank) FROM channel_items WHERE channel_id = ?");
  st->bindAll(channelId);
  if (!st->step() || st->isNull(0)) return 0;
  return st->int64(0) + (top ? -kRankStep : kRankStep);
}

namespace {

// Replaces the whole assignee set: it deletes every row, then inserts each id. The cached insert
// is reset after each run so it can be bound again.
void writeAssignees(db::Connection& conn, const Item& item) {
  auto clear = conn.cached("DELETE FROM channel_item_assignees WHERE item_id = ?");
  clear->bindAll(item.id).run();
  auto add = conn.cached("INSERT INTO channel_item_assignees (item_id, user_id) VALUES (?, ?)");
  for (const auto& user : item.assigneeIds) {
    add->bindAll(item.id, user).run();
    add->reset();
  }
}

}  // namespace

// Writes every column from the struct, version included, then the assignees.
void insertItem(db::Connection& conn, const Item& i) {
  auto st = conn.cached(
      "INSERT INTO channel_items (id, channel_id, number, title, description, status, level, company_id, due_at, "
      "due_all_day, waiting_on_user_id, waiting_since, waiting_answered, blocked_reason, focus_week, sort_rank, "
      "task_id, task_request_id, source_message_id, client_request_id, created_by, created_at, updated_at, "
      "deleted_at, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st->bindAll(i.id, i.channelId, i.number, i.title, i.description, i.status, i.level, i.companyId, i.dueAt,
              i.dueAllDay, i.waitingOnUserId, i.waitingSince, i.waitingAnswered, i.blockedReason, i.focusWeek, i.rank,
              i.taskId, i.taskRequestId, i.sourceMessageId, i.clientRequestId, i.createdBy, i.createdAt, i.updatedAt, i.deletedAt,
              i.version)
      .run();
  writeAssignees(conn, i);
}

// Number, channel, rank, creator and created time are not changed here. updated_at takes now and
// version rises by one, which makes the item unseen for readers whose mark is lower. Assignees are
// rewritten as a whole.
void saveItem(db::Connection& conn, const Item& i, int64_t now) {
  auto st = conn.cached(
      "UPDATE channel_items SET title = ?, description = ?, status = ?, level = ?, company_id = ?, due_at = ?, "
      "due_all_day = ?, waiting_on_user_id = ?, waiting_since = ?, waiting_answered = ?, blocked_reason = ?, "
      "focus_week = ?, task_id = ?, task_request_id = ?, deleted_at = ?, updated_at = ?, version = version + 1 "
      "WHERE id = ?");
  st->bindAll(i.title, i.description, i.status, i.level, i.companyId, i.dueAt, i.dueAllDay, i.waitingOnUserId,
              i.waitingSince, i.waitingAnswered, i.blockedReason, i.focusWeek, i.taskId, i.taskRequestId,
              i.deletedAt, now, i.id)
      .run();
  writeAssignees(conn, i);
}

// Live items in display order, with ties broken by id, ready to be reordered and passed to rerank.
std::vector<std::string> rankedIds(db::Connection& conn, const std::string& channelId) {
  auto st = conn.cached("SELECT id FROM channel_items WHERE channel_id = ? AND deleted_at IS NULL "
                        "ORDER BY sort_rank, id");
  st->bindAll(channelId);
  std::vector<std::string> out;
  while (st->step()) out.push_back(st->text(0));
  return out;
}

// Renumbers the ids to kRankStep, 2×kRankStep and so on in list order, so the third id gets
// 3×kRankStep. Rows already at their rank are skipped by sort_rank <> ?. Only the moved item gets
// a new version and updated_at, so only it shows as changed.
void rerank(db::Connection& conn, const std::vector<std::string>& ids, const std::string& moved, int64_t now) {
  auto st = conn.cached("UPDATE channel_items SET sort_rank = ? WHERE id = ? AND sort_rank <> ?");
  for (size_t k = 0; k < ids.size(); ++k) {
    const int64_t rank = static_cast<int64_t>(k + 1) * kRankStep;
    st->bindAll(rank, ids[k], rank).run();
    st->reset();
  }
  auto bump = conn.cached("UPDATE channel_items SET updated_at = ?, version = version + 1 WHERE id = ?");
  bump->bindAll(now, moved).run();
}

// An upsert that only raises the mark: a stored 5 stays 5 when version 3 arrives, and becomes 6
// when 6 arrives.
void markSeen(db::Connection& conn, const std::string& itemId, const std::string& userId, int64_t version) {
  auto st = conn.cached(
      "INSERT INTO channel_item_seen (item_id, user_id, seen_version) VALUES (?, ?, ?) "
      "ON CONFLICT (item_id, user_id) DO UPDATE SET seen_version = excluded.seen_version "
      "WHERE channel_item_seen.seen_version < excluded.seen_version");
  st->bindAll(itemId, userId, version).run();
}

// Each entry gets a fresh id from crypto::uuid.
void itemActivity(db::Connection& conn, const std::string& itemId, const std::optional<std::string>& userId,
                  const std::string& summary, int64_t now) {
  auto st = conn.cached(
      "INSERT INTO channel_item_activity (id, item_id, user_id, summary, created_at) VALUES (?, ?, ?, ?, ?)");
  st->bindAll(crypto::uuid(), itemId, userId, summary, now).run();
}

// Newest first, capped at limit, with the id ordering entries written at the same time.
std::vector<Activity> recentActivity(db::Connection& conn, const std::string& itemId, int limit) {
  auto st = conn.cached(
      "SELECT id, summary, created_at FROM channel_item_activity WHERE item_id = ? "
      "ORDER BY created_at DESC, id LIMIT ?");
  st->bindAll(itemId, static_cast<int64_t>(limit));
  std::vector<Activity> out;
  while (st->step()) out.push_back({st->text(0), st->text(1), st->int64(2)});
  return out;
}

// True only when the user holds tasks:read in that company and is not disabled.
bool mayHoldTasks(db::Connection& conn, const std::string& userId, const std::string& companyId) {
  auto st = conn.cached(
      "SELECT 1 FROM membership_permissions mp JOIN users u ON u.id = mp.user_id WHERE mp.user_id = ? "
      "AND mp.company_id = ? AND mp.permission = 'tasks:read' AND u.disabled_at IS NULL");
  st->bindAll(userId, companyId);
  return st->step();
}

}  // namespace tesela::modules::channel::store

namespace tesela::modules::channel {

// Gathers a user's items for the day across every channel they belong to: open items waiting on
// them, or due before the day ends and assigned to them. It is limited to general items and the
// user's companies. The seen join reuses me.user_id, so no extra value is bound, and dated items
// come first by due time.
std::vector<DayItem> dayItems(db::Connection& conn, const std::string& userId,
                              const std::vector<std::string>& companies, int64_t day, int64_t nowMs) {
  const std::string inCompanies =
      companies.empty() ? std::string() : " OR i.company_id IN (" + http::placeholders(companies.size()) + ")";
  auto st = conn.prepare(
      "SELECT " + store::itemColumnsList() +
      " FROM channel_items i JOIN channel_members me ON me.channel_id = i.channel_id AND me.user_id = ? "
      "LEFT JOIN channel_item_seen s ON s.item_id = i.id AND s.user_id = me.user_id "
      "WHERE i.deleted_at IS NULL AND i.status IN ('new', 'in_progress', 'waiting_reply', 'blocked') "
      "AND (i.company_id IS NULL" + inCompanies + ") "
      "AND ((i.status = 'waiting_reply' AND i.waiting_on_user_id = me.user_id) OR (i.due_at IS NOT NULL AND "
      "i.due_at < ? AND EXISTS (SELECT 1 FROM channel_item_assignees a WHERE a.item_id = i.id AND a.user_id = "
      "me.user_id))) ORDER BY CASE WHEN i.due_at IS NULL THEN 1 ELSE 0 END, i.due_at, i.number, i.id");
  // The bind order follows the text: the user for the member join, each company, then the
  // end-of-day instant.
  int index = 0;
  st.bind(++index, userId);
  for (const auto& c : companies) st.bind(++index, c);
  // Due before the next Mexico City day begins.
  st.bind(++index, tz::instantOf(day + 1));
  std::vector<DayItem> out;
  while (st.step()) {
    const Item i = store::readItemRow(st);
    DayItem d{.id = i.id, .channelId = i.channelId, .title = i.title, .status = i.status, .level = i.level,
              .number = i.number, .companyId = i.companyId, .dueAt = i.dueAt, .dueAllDay = i.dueAllDay,
              .overdue = overdue(i, nowMs)};
    // waitingSince is filled only when the item waits on this user; otherwise it keeps DayItem's
    // default.
    d.waitingOnMe = i.status == "waiting_reply" && i.waitingOnUserId == userId;
    if (d.waitingOnMe) d.waitingSince = i.waitingSince;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace tesela::modules::channel
