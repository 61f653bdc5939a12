/*
 * Reads and writes My Day rows in SQL. It covers priorities with owner and proposer names,
 * due-task sections, companies and people holding my_day:read. Each column map drives both the
 * SELECT list and the row reader, so the two always agree. Every priority write increments
 * version, which the ordering and version checks compare.
 */
#include "modules/my-day/store.h"

#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"

namespace tesela::modules::my_day::store {
namespace {

// Built once; the order of add calls fixes both the column list and the read order. Alias o is the
// owner and b is the proposer, matching the joins in selectPriorities.
const db::Columns<Priority>& priorityColumns() {
  static const auto columns = db::Columns<Priority>()
                                  .add("p.id", &Priority::id)
                                  .add("p.company_id", &Priority::companyId)
                                  .add("p.owner_user_id", &Priority::owner)
                                  .add("p.day", &Priority::day)
                                  .add("p.title", &Priority::title)
                                  .add("p.status", &Priority::status)
                                  .add("p.note", &Priority::note)
                                  .add("o.display_name", &Priority::ownerName)
                                  .add("p.proposed_by", &Priority::proposedBy)
                                  .add("b.display_name", &Priority::proposedByName)
                                  .add("p.carried_from_id", &Priority::carriedFrom)
                                  .add("p.decision_reason", &Priority::reason)
                                  .add("p.position", &Priority::position)
                                  .add("p.version", &Priority::version);
  return columns;
}

std::string selectPriorities() {
  return "SELECT " + priorityColumns().list() +
         " FROM my_day_priorities p JOIN users o ON o.id = p.owner_user_id LEFT JOIN users b ON b.id = p.proposed_by ";
}

std::vector<Priority> readAll(db::Statement& st) {
  std::vector<Priority> out;
  while (st.step()) out.push_back(priorityColumns().read(st));
  return out;
}

const db::Columns<DueTask>& taskColumns() {
  static const auto columns = db::Columns<DueTask>()
                                  .add("t.id", &DueTask::id)
                                  .add("t.title", &DueTask::title)
                                  .add("t.due_at", &DueTask::dueAt)
                                  .add("t.due_day", &DueTask::dueDay)
                                  .add("t.status", &DueTask::status)
                                  .add("t.priority", &DueTask::priority)
                                  .add("u.display_name", &DueTask::assigneeName)
                                  .add("t.company_id", &DueTask::companyId);
  return columns;
}

// Binds from index 1 and returns the last index used, so callers continue with ++i. With two
// companies it returns 2, and section then binds day at 3 and userId at 4, 5 and 6.
int bindCompanies(db::Statement& st, const std::vector<std::string>& companies) {
  int i = 0;
  for (const auto& c : companies) st.bind(++i, c);
  return i;
}

}  // namespace

std::vector<Company> companies(db::Connection& conn, const std::vector<std::string>& ids) {
  auto st = conn.prepare("SELECT id, code, name, color FROM companies WHERE id IN (" + http::placeholders(ids.size()) +
                         ") ORDER BY name");
  bindCompanies(st, ids);
  std::vector<Company> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});
  return out;
}

TaskSection tasks(db::Connection& conn, const std::vector<std::string>& companies, TaskKind kind, int64_t day,
                  bool isToday, int64_t now, const std::string& userId, const std::optional<std::string>& onlyOf) {
  // Parameters are numbered: ?1 day, ?2 now, ?3 userId, ?4 onlyOf, ?5 limit, and ?6 onward the
  // companies. All five are bound every time, even when the condition uses only some.
  std::string condition;
  // Mine covers every open task due up to the day that is assigned to the user, overdue or not.
  if (kind == TaskKind::Mine) condition = "t.due_day <= ?1 AND t.assignee_id = ?3";
  else if (kind == TaskKind::Overdue && isToday)
    // Overdue today means due on a day up to today, a bound the index serves before the finer test.
    condition = "t.due_day <= ?1 AND ((t.due_all_day = 1 AND t.due_day < ?1) OR (t.due_all_day = 0 AND t.due_at < ?2))";
  else if (kind == TaskKind::Overdue) condition = "t.due_day < ?1";
  else if (isToday) condition = "t.due_day = ?1 AND (t.due_all_day = 1 OR t.due_at >= ?2)";
  else condition = "t.due_day = ?1";
  // Mine already filters on ?3, so onlyOf applies only to the other kinds; ?4 is bound as "" when
  // it is absent.
  if (kind != TaskKind::Mine && onlyOf) condition += " AND t.assignee_id = ?4";
  std::vector<std::string> marks;
  // Company placeholders start at ?6 so they never clash with the fixed parameters above.
  for (size_t i = 0; i < companies.size(); ++i) marks.push_back("?" + std::to_string(i + 6));
  std::string in;
  for (const auto& m : marks) in += (in.empty() ? "" : ", ") + m;
  const std::string where = "WHERE t.company_id IN (" + in +
                            ") AND t.deleted_at IS NULL AND t.status IN ('pending', 'in_progress', 'blocked') AND " +
                            condition;
  auto bind = [&](db::Statement& st) {
    st.bind(1, day).bind(2, now).bind(3, userId).bind(4, onlyOf.value_or("")).bind(5, kSectionLimit);
    for (size_t i = 0; i < companies.size(); ++i) st.bind(static_cast<int>(i) + 6, companies[i]);
  };
  TaskSection out;
  // The count uses the same filter without LIMIT, so total reports every match while items stop at
  // kSectionLimit. With 35 matches, total is 35 and items holds 20.
  auto count = conn.prepare("SELECT COUNT(*) FROM tasks t " + where);
  bind(count);
  count.step();
  out.total = count.int64(0);
  auto st = conn.prepare("SELECT " + taskColumns().list() + " FROM tasks t LEFT JOIN users u ON u.id = t.assignee_id " +
                         where + " ORDER BY t.due_at, t.priority_rank, t.id LIMIT ?5");
  bind(st);
  while (st.step()) out.items.push_back(taskColumns().read(st));
  return out;
}

std::vector<Person> people(db::Connection& conn, const std::string& companyId) {
  // Only members holding my_day:read whose accounts are not disabled; the id tie-break keeps equal
  // names in a fixed order.
  auto st = conn.prepare(
      "SELECT u.id, u.display_name FROM membership_permissions mp JOIN users u ON u.id = mp.user_id "
      "WHERE mp.company_id = ? AND mp.permission = 'my_day:read' AND u.disabled_at IS NULL "
      "ORDER BY u.display_name, u.id");
  st.bind(1, companyId);
  std::vector<Person> out;
  while (st.step()) out.push_back({st.text(0), st.text(1)});
  return out;
}

bool hasMyDay(db::Connection& conn, const std::string& userId, const std::string& companyId) {
  auto st = conn.prepare(
      "SELECT 1 FROM membership_permissions mp JOIN users u ON u.id = mp.user_id WHERE mp.user_id = ? "
      "AND mp.company_id = ? AND mp.permission = 'my_day:read' AND u.disabled_at IS NULL");
  st.bindAll(userId, companyId);
  // True when at least one row matches.
  return st.step();
}

std::optional<Priority> find(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare(selectPriorities() + "WHERE p.id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return priorityColumns().read(st);
}

std::vector<Priority> section(db::Connection& conn, const std::vector<std::string>& companies, const std::string& day,
                              const std::string& userId) {
  // Returns the user's own active, done and proposed priorities, plus those the user proposed to
  // someone else that were not dropped, declined ones included.
  auto st = conn.prepare(selectPriorities() + "WHERE p.company_id IN (" + http::placeholders(companies.size()) +
                         ") AND p.day = ? AND ((p.owner_user_id = ? AND p.status IN ('active', 'done', 'proposed')) "
                         "OR (p.proposed_by = ? AND p.owner_user_id <> ? AND p.status <> 'dropped')) "
                         "ORDER BY p.company_id, p.position, p.created_at, p.id");
  int i = bindCompanies(st, companies);
  st.bind(++i, day).bind(++i, userId).bind(++i, userId).bind(++i, userId);
  return readAll(st);
}

std::vector<Priority> ownList(db::Connection& conn, const std::string& owner, const std::string& companyId,
                              const std::string& day) {
  auto st = conn.prepare(selectPriorities() +
                         "WHERE p.owner_user_id = ? AND p.company_id = ? AND p.day = ? "
                         "AND p.status IN ('active', 'done', 'proposed') ORDER BY p.position, p.id");
  st.bindAll(owner, companyId, day);
  return readAll(st);
}

int64_t openCount(db::Connection& conn, const std::string& owner, const std::string& companyId, const std::string& day) {
  // Counts active and proposed only, so done items free a place. The scope matches kOpenLimit: one
  // owner, company and day.
  auto st = conn.prepare(
      "SELECT COUNT(*) FROM my_day_priorities WHERE owner_user_id = ? AND company_id = ? AND day = ? "
      "AND status IN ('active', 'proposed')");
  st.bindAll(owner, companyId, day);
  st.step();
  return st.int64(0);
}

void insert(db::Connection& conn, const NewPriority& p, int64_t now) {
  // Takes the next position across all statuses for the owner, company and day, starting at 1 when
  // none exist. Positions 1, 2 and 4 give 5.
  auto next = conn.prepare(
      "SELECT COALESCE(MAX(position), 0) + 1 FROM my_day_priorities WHERE owner_user_id = ? AND company_id = ? AND day = ?");
  next.bindAll(p.owner, p.companyId, p.day);
  next.step();
  conn.prepare(
          "INSERT INTO my_day_priorities (id, company_id, owner_user_id, day, title, note, status, proposed_by, "
          "carried_from_id, position, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(p.id, p.companyId, p.owner, p.day, p.title, p.note, p.status, p.proposedBy, p.carriedFrom,
               next.int64(0), now, now)
      .run();
}

void edit(db::Connection& conn, const std::string& id, const std::string& title, const std::optional<std::string>& note,
          int64_t now) {
  // version + 1 here, in setStatus and in setPosition is the counter that isCurrentList and the
  // version checks compare.
  conn.prepare("UPDATE my_day_priorities SET title = ?, note = ?, version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(title, note, now, id)
      .run();
}

void setStatus(db::Connection& conn, const std::string& id, const std::string& status,
               const std::optional<std::string>& declineReason, int64_t now) {
  // COALESCE keeps an earlier decision_reason when declineReason is null, so a later status change
  // does not erase it.
  conn.prepare(
          "UPDATE my_day_priorities SET status = ?, decision_reason = COALESCE(?, decision_reason), "
          "version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(status, declineReason, now, id)
      .run();
}

void setPosition(db::Connection& conn, const std::string& id, int64_t position, int64_t now) {
  conn.prepare("UPDATE my_day_priorities SET position = ?, version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(position, now, id)
      .run();
}

std::vector<Priority> carriable(db::Connection& conn, const std::string& owner, const std::string& companyId,
                                const std::string& day) {
  // Returns only active priorities that no row already names in carried_from_id, so carrying the
  // same day over twice does not duplicate them.
  auto st = conn.prepare(selectPriorities() +
                         "WHERE p.owner_user_id = ? AND p.company_id = ? AND p.day = ? AND p.status = 'active' "
                         "AND NOT EXISTS (SELECT 1 FROM my_day_priorities c WHERE c.carried_from_id = p.id) "
                         "ORDER BY p.position, p.id");
  st.bindAll(owner, companyId, day);
  return readAll(st);
}

}  // namespace tesela::modules::my_day::store
