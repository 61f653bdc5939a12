/*
 * Reads and writes tasks in the database for the module's handlers. Every task read goes through
 * one column map, shared by selectTasks and readAll, so each Task carries its project, assignee,
 * parent state and counts. List and board queries start from filtered, which builds a Query of SQL
 * conditions and positional values. selectPage then picks a page of ids before loading full rows.
 * Edits, commands, trash, restore and rank changes bump version and updated_at, and changes to
 * text or trash state call indexing::task.
 */
#include "modules/work/store.h"

#include <variant>

#include "core/timezone.h"
#include "db/columns.h"
#include "db/database.h"
#include "db/search.h"
#include "modules/work/indexing.h"
#include "http/scope.h"

namespace tesela::modules::work::store {
namespace {

// Built once as a function-local static, so the SELECT list and the row reader come from the same
// map. assigneeHasAccess is a count read as a bool, true when the assignee holds tasks:read in the
// task's company. The subtask counts skip trashed subtasks.
const db::Columns<Task>& taskColumns() {
  static const auto columns =
      db::Columns<Task>()
          .add("t.id", &Task::id)
          .add("t.company_id", &Task::companyId)
          .add("t.title", &Task::title)
          .add("t.description", &Task::description)
          .add("t.status", &Task::status)
          .add("t.priority", &Task::priority)
          .add("t.project_id", &Task::projectId)
          .add("(SELECT pr.code FROM projects pr WHERE pr.id = t.project_id)", &Task::projectCode)
          .add("(SELECT pr.name FROM projects pr WHERE pr.id = t.project_id)", &Task::projectName)
          .add("(SELECT pr.confidentiality FROM projects pr WHERE pr.id = t.project_id)", &Task::projectConfidentiality)
          .add("t.parent_task_id", &Task::parentId)
          .add("t.assignee_id", &Task::assigneeId)
          .add("u.display_name", &Task::assigneeName)
          .add("t.due_at", &Task::dueAt)
          .add("t.due_all_day", &Task::dueAllDay)
          .add("t.due_day", &Task::dueDay)
          .add("t.task_type", &Task::taskType)
          .add("tt.name", &Task::taskTypeName)
          .add("t.requires_evidence", &Task::requiresEvidence)
          .add("t.evidence_note", &Task::evidenceNote)
          .add("t.blocked_reason", &Task::blockedReason)
          .add("t.cancelled_reason", &Task::cancelledReason)
          .add("t.deleted_at", &Task::deletedAt)
          .add("t.created_at", &Task::createdAt)
          .add("t.updated_at", &Task::updatedAt)
          .add("t.version", &Task::version)
          .add("t.board_rank", &Task::rank)
          .add("(SELECT COUNT(*) FROM tasks s WHERE s.parent_task_id = t.id AND s.deleted_at IS NULL)", &Task::subTotal)
          .add("(SELECT COUNT(*) FROM tasks s WHERE s.parent_task_id = t.id AND s.deleted_at IS NULL "
               "AND s.status IN ('pending', 'in_progress', 'blocked'))",
               &Task::subOpen)
          .add("(SELECT COUNT(*) FROM comments c WHERE c.entity_type = 'task' AND c.entity_id = t.id "
               "AND c.deleted_at IS NULL)",
               &Task::comments)
          .add("(SELECT COUNT(*) FROM attachments a WHERE a.entity_type = 'task' AND a.entity_id = t.id "
               "AND a.purpose = 'evidence')",
               &Task::evidenceDocs)
          .add("(SELECT COUNT(*) FROM membership_permissions mp WHERE mp.user_id = t.assignee_id "
               "AND mp.company_id = t.company_id AND mp.permission = 'tasks:read')",
               &Task::assigneeHasAccess)
          .add("(SELECT p.status FROM tasks p WHERE p.id = t.parent_task_id)", &Task::parentStatus)
          .add("(SELECT p.deleted_at FROM tasks p WHERE p.id = t.parent_task_id)", &Task::parentDeletedAt);
  return columns;
}

// Every column a task record needs, with its counts, in one statement.
std::string selectTasks() {
  // task_types is an inner join, so a task whose type key has no task_types row is not returned.
  // users is left-joined so unassigned tasks still load. The trailing space lets callers append
  // WHERE directly.
  return "SELECT " + taskColumns().list() +
         " FROM tasks t JOIN task_types tt ON tt.key = t.task_type LEFT JOIN users u ON u.id = t.assignee_id ";
}

std::vector<Task> readAll(db::Statement& st) {
  std::vector<Task> out;
  while (st.step()) out.push_back(taskColumns().read(st));
  return out;
}

using Value = std::variant<std::string, int64_t>;

// Conditions over `tasks t` with their bound values; values are never part of the SQL text.
struct Query {
  std::string sql;
  std::vector<Value> args;
  // Conditions are appended in order and their values pushed in the same order, because binding is
  // positional.
  void add(const std::string& condition) { sql += condition; }
  template <typename... V>
  void add(const std::string& condition, V&&... values) {
    sql += condition;
    (args.emplace_back(std::forward<V>(values)), ...);
  }
  void bind(db::Statement& st) const {
    int i = 0;
    // Binds each value from index 1 in the order added, as text or as an integer according to its
    // variant type.
    for (const auto& a : args) std::visit([&](const auto& v) { st.bind(++i, v); }, a);
  }
};

const db::search::Index kTaskSearch{.table = "task_search", .text = "t.title || ' ' || t.description"};

// Company ids are the first bound values, matching the IN list that opens the SQL.
Query filtered(db::Connection& conn, const std::vector<std::string>& companies, const Filter& f, int64_t now) {
  Query q;
  q.sql = "WHERE t.company_id IN (" + http::placeholders(companies.size()) + ")";
  for (const auto& c : companies) q.args.emplace_back(c);
  if (f.projectId) {
    // The value none selects tasks without a project.
    if (*f.projectId == "none") q.add(" AND t.project_id IS NULL");
    else q.add(" AND t.project_id = ?", *f.projectId);
  }
  using A = Filter::Assignee;
  if (f.assignee == A::Person) q.add(" AND t.assignee_id = ?", f.assigneeId);
  if (f.assignee == A::None) q.add(" AND t.assignee_id IS NULL");
  if (f.assignee == A::NoAccess)
    q.add(" AND t.assignee_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM membership_permissions mp "
          "WHERE mp.user_id = t.assignee_id AND mp.company_id = t.company_id AND mp.permission = 'tasks:read')");
  if (f.priority) q.add(" AND t.priority = ?", *f.priority);
  if (f.due) {
    const int64_t today = tz::localDay(now);
    // overdue mirrors isOverdue: an open status, with all-day tasks compared by day and timed
    // tasks by instant. week spans Monday to Sunday around today; for example, today as day 6
    // gives days 4 to 10. Any other value selects tasks with no due time.
    if (*f.due == "overdue")
      q.add(" AND t.status IN ('pending', 'in_progress', 'blocked') AND t.due_at IS NOT NULL AND "
            "((t.due_all_day = 1 AND t.due_day < ?) OR (t.due_all_day = 0 AND t.due_at < ?))",
            today, now);
    else if (*f.due == "today") q.add(" AND t.due_day = ?", today);
    else if (*f.due == "week") q.add(" AND t.due_day BETWEEN ? AND ?", mondayOf(today), mondayOf(today) + 6);
    else q.add(" AND t.due_at IS NULL");
  }
  if (f.text) {
    // The search helper returns its own SQL fragment and values, which are appended after the
    // earlier ones to keep the positions in step.
    auto found = db::search::contains(conn, kTaskSearch, "t.id", *f.text);
    q.add(" AND " + found.sql);
    for (auto& v : found.values) q.args.emplace_back(std::move(v));
  }
  // Without list, only non-trashed tasks are kept and no status condition is added.
  if (!f.list) {
    q.add(" AND t.deleted_at IS NULL");
    return q;
  }
  // The trash shows only tasks deleted within the last 30 days, the same window checkRestorable
  // accepts.
  if (f.trash) q.add(" AND t.deleted_at IS NOT NULL AND t.deleted_at >= ?", now - kTrashKeepMs);
  else q.add(" AND t.deleted_at IS NULL");
  if (f.statuses) {
    // An empty status list, or one with as many entries as kStatuses, adds no condition. Without a
    // status list, the list defaults to open tasks and the trash to any status.
    if (!f.statuses->empty() && f.statuses->size() < kStatuses.size()) {
      q.add(" AND t.status IN (" + http::placeholders(f.statuses->size()) + ")");
      for (const auto& s : *f.statuses) q.args.emplace_back(s);
    }
  } else if (!f.trash) {
    q.add(" AND t.status IN ('pending', 'in_progress', 'blocked')");
  }
  return q;
}

// The page's ids are chosen first, so the counts of each row are computed for the page only.
std::vector<Task> selectPage(db::Connection& conn, Query q, const std::string& order, int64_t limit) {
  // The limit is bound last, after the filter's values. order is used inside the subquery to
  // choose the page, and again outside because IN keeps no order.
  q.args.emplace_back(limit);
  auto st = conn.prepare(selectTasks() + "WHERE t.id IN (SELECT t.id FROM tasks t " + q.sql + order + " LIMIT ?)" +
                         order);
  q.bind(st);
  return readAll(st);
}

}  // namespace

std::optional<Task> find(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare(selectTasks() + "WHERE t.id = ?");
  st.bind(1, id);
  // An unknown id returns nothing.
  if (!st.step()) return std::nullopt;
  return taskColumns().read(st);
}

std::vector<Task> subtasks(db::Connection& conn, const Task& parent) {
  // Trashed subtasks are included only when the parent itself is in the trash, through the second
  // bound value being non-null.
  auto st = conn.prepare(selectTasks() +
                         "WHERE t.parent_task_id = ? AND (t.deleted_at IS NULL OR ? IS NOT NULL) "
                         "ORDER BY t.created_at, t.id");
  st.bindAll(parent.id, parent.deletedAt);
  return readAll(st);
}

// The cursor key follows listPage's ORDER BY: priority rank, then due time with kNoDue when there
// is none, then id.
ListPosition positionOf(const Task& t) { return {priorityRank(t.priority), t.dueAt.value_or(kNoDue), t.id}; }

std::vector<Task> listPage(db::Connection& conn, const std::vector<std::string>& companies, const Filter& f,
                           const std::optional<ListPosition>& after, int limit, int64_t now) {
  // Keyset paging: each row's tuple must sort strictly after the cursor. limit + 1 rows are
  // fetched, so the extra row shows whether another page exists.
  Query q = filtered(conn, companies, f, now);
  // The same stand-in for "no due date" as the order, or a page would start over.
  if (after)
    q.add(" AND (t.priority_rank, COALESCE(t.due_at, 9000000000000000000), t.id) > (?, ?, ?)", after->priorityRank,
          after->dueAt, after->id);
  return selectPage(conn, std::move(q), " ORDER BY t.priority_rank, COALESCE(t.due_at, 9000000000000000000), t.id",
                    limit + 1);
}

BoardColumn boardColumn(db::Connection& conn, const std::vector<std::string>& companies, const Filter& f,
                        const std::string& status, int64_t now, const std::optional<BoardPosition>& after,
                        int limit) {
  BoardColumn column{status, 0, {}};
  Query q = filtered(conn, companies, f, now);
  q.add(" AND t.status = ?", status);
  if (!after) {
    // The total is counted only on a column's first page, before the closed-card window and the
    // cursor are added. Done and cancelled totals therefore include cards older than 30 days that
    // the board does not list.
    auto count = conn.prepare("SELECT COUNT(*) FROM tasks t " + q.sql);
    q.bind(count);
    count.step();
    column.total = count.int64(0);
  }
  // Done and cancelled columns list only cards whose status changed in the last 30 days.
  if (status == "done" || status == "cancelled") q.add(" AND t.status_changed_at >= ?", now - kClosedOnBoardMs);
  // Continues after (rank, id), with the id breaking ties between equal ranks.
  if (after) q.add(" AND (t.board_rank > ? OR (t.board_rank = ? AND t.id > ?))", after->rank, after->rank, after->id);
  column.cards = selectPage(conn, std::move(q), " ORDER BY t.board_rank, t.id", limit + 1);
  // One extra card is fetched to set more and then trimmed; for example, a limit of 100 with 101
  // rows gives more true and 100 cards.
  column.more = static_cast<int>(column.cards.size()) > limit;
  if (column.more) column.cards.resize(limit);
  return column;
}

// Lists people who hold tasks:read in the company and are not disabled, ordered by display name
// and then id.
std::vector<Person> assignees(db::Connection& conn, const std::string& companyId) {
  auto st = conn.prepare(
      "SELECT u.id, u.display_name FROM membership_permissions mp JOIN users u ON u.id = mp.user_id "
      "WHERE mp.company_id = ? AND mp.permission = 'tasks:read' AND u.disabled_at IS NULL "
      "ORDER BY u.display_name, u.id");
  st.bind(1, companyId);
  std::vector<Person> out;
  while (st.step()) out.push_back({st.text(0), st.text(1)});
  return out;
}

std::vector<TaskType> taskTypes(db::Connection& conn) {
  auto st = conn.prepare("SELECT key, name, requires_evidence FROM task_types ORDER BY position");
  std::vector<TaskType> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.int64(2) != 0});
  return out;
}

std::optional<TaskType> taskType(db::Connection& conn, const std::string& key) {
  auto st = conn.prepare("SELECT key, name, requires_evidence FROM task_types WHERE key = ?");
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  return TaskType{st.text(0), st.text(1), st.int64(2) != 0};
}

// An unknown user yields a fixed placeholder name and cannot receive tasks. Otherwise canReceive
// needs tasks:read in that company and an account that is not disabled.
Candidate candidate(db::Connection& conn, const std::string& companyId, const std::string& userId) {
  auto st = conn.prepare(
      "SELECT u.display_name, EXISTS (SELECT 1 FROM membership_permissions mp WHERE mp.user_id = u.id "
      "AND mp.company_id = ? AND mp.permission = 'tasks:read') AND u.disabled_at IS NULL FROM users u WHERE u.id = ?");
  st.bindAll(companyId, userId);
  if (!st.step()) return {"Alguien", false};
  return {st.text(0), st.int64(1) != 0};
}

// Takes the smallest rank among all the company's tasks, in any status and in the trash, minus one
// step, so the new card sorts first. For example, a minimum of 1024 gives 0, and a company with no
// tasks starts at 0.
int64_t firstRank(db::Connection& conn, const std::string& companyId) {
  auto st = conn.prepare("SELECT MIN(board_rank) FROM tasks WHERE company_id = ?");
  st.bind(1, companyId);
  st.step();
  return st.isNull(0) ? 0 : st.int64(0) - kRankStep;
}

// New tasks always start pending and at the front of the board. They are indexed after the insert.
void insert(db::Connection& conn, const NewTask& t, int64_t now) {
  conn.prepare(
          "INSERT INTO tasks (id, company_id, parent_task_id, project_id, title, description, status, priority, "
          "priority_rank, assignee_id, due_at, due_all_day, due_day, task_type, requires_evidence, board_rank, "
          "status_changed_at, created_by, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(t.id, t.companyId, t.parentId, t.projectId, t.title, t.description, t.priority,
               priorityRank(t.priority), t.assigneeId, t.due.at, t.due.allDay, t.due.day, t.taskType,
               t.requiresEvidence, firstRank(conn, t.companyId), now, t.createdBy, now, now)
      .run();
  indexing::task(conn, t.id, now);
}

void applyEdit(db::Connection& conn, const Task& t, const TaskEdit& e, const EditPlan& plan, int64_t now) {
  // An empty plan writes nothing and leaves version unchanged.
  if (plan.summaries.empty()) return;
  if (plan.title) conn.prepare("UPDATE tasks SET title = ? WHERE id = ?").bindAll(*e.title, t.id).run();
  if (plan.description)
    conn.prepare("UPDATE tasks SET description = ? WHERE id = ?").bindAll(*e.description, t.id).run();
  if (plan.priority)
    conn.prepare("UPDATE tasks SET priority = ?, priority_rank = ? WHERE id = ?")
        .bindAll(*e.priority, priorityRank(*e.priority), t.id)
        .run();
  if (plan.assignee) conn.prepare("UPDATE tasks SET assignee_id = ? WHERE id = ?").bindAll(*e.assigneeId, t.id).run();
  // Subtasks follow their parent's project.
  if (plan.project)
    conn.prepare("UPDATE tasks SET project_id = ? WHERE id = ? OR parent_task_id = ?")
        .bindAll(*e.projectId, t.id, t.id)
        .run();
  if (plan.due)
    conn.prepare("UPDATE tasks SET due_at = ?, due_all_day = ?, due_day = ? WHERE id = ?")
        .bindAll(e.due->at, e.due->allDay, e.due->day, t.id)
        .run();
  // version goes up once per edit, however many fields changed.
  conn.prepare("UPDATE tasks SET version = version + 1, updated_at = ? WHERE id = ?").bindAll(now, t.id).run();
  // Only title and description feed the search index, so only their changes trigger re-indexing.
  if (plan.title || plan.description) indexing::task(conn, t.id, now);
}

// firstRank is read before the update runs, so the task's own current rank counts toward the
// minimum. After that, each command sets or clears its own field. complete writes the transition's
// assignee and keeps the stored evidence note when the command sends none.
void applyCommand(db::Connection& conn, const Task& t, const Command& c, const Transition& to, int64_t now) {
  // A card that changes column goes first in the company's board order.
  conn.prepare(
          "UPDATE tasks SET status = ?, status_changed_at = ?, board_rank = ?, version = version + 1, updated_at = ? "
          "WHERE id = ?")
      .bindAll(to.status, now, firstRank(conn, t.companyId), now, t.id)
      .run();
  if (c.name == "block")
    conn.prepare("UPDATE tasks SET blocked_reason = ? WHERE id = ?").bindAll(c.reason, t.id).run();
  else if (c.name == "unblock")
    conn.prepare("UPDATE tasks SET blocked_reason = NULL WHERE id = ?").bind(1, t.id).run();
  else if (c.name == "complete")
    conn.prepare("UPDATE tasks SET assignee_id = ?, evidence_note = COALESCE(?, evidence_note) WHERE id = ?")
        .bindAll(to.assigneeId, c.evidenceNote, t.id)
        .run();
  else if (c.name == "cancel")
    conn.prepare("UPDATE tasks SET cancelled_reason = ? WHERE id = ?").bindAll(c.reason, t.id).run();
  else if (c.name == "reopen")
    conn.prepare("UPDATE tasks SET cancelled_reason = NULL WHERE id = ?").bind(1, t.id).run();
}

// Collects the ids first and then updates each one, leaving board_rank alone. Returns the ids of
// the subtasks it cancelled.
std::vector<std::string> cancelOpenSubtasks(db::Connection& conn, const Task& parent, const std::string& reason,
                                            int64_t now) {
  auto subs = conn.prepare(
      "SELECT id FROM tasks WHERE parent_task_id = ? AND deleted_at IS NULL "
      "AND status IN ('pending', 'in_progress', 'blocked')");
  subs.bind(1, parent.id);
  std::vector<std::string> ids;
  while (subs.step()) ids.push_back(subs.text(0));
  for (const auto& id : ids)
    conn.prepare(
            "UPDATE tasks SET status = 'cancelled', cancelled_reason = ?, status_changed_at = ?, "
            "version = version + 1, updated_at = ? WHERE id = ?")
        .bindAll(reason, now, now, id)
        .run();
  return ids;
}

void trash(db::Connection& conn, const Task& t, int64_t now) {
  // Puts the task and any of its subtasks not already in the trash into the trash with the same
  // deleted_at, which restore relies on.
  conn.prepare(
          "UPDATE tasks SET deleted_at = ?, version = version + 1, updated_at = ? "
          "WHERE (id = ? OR parent_task_id = ?) AND deleted_at IS NULL")
      .bindAll(now, now, t.id, t.id)
      .run();
  indexing::task(conn, t.id, now);
}

void restore(db::Connection& conn, const Task& t, int64_t now) {
  // Brings back the task and only those subtasks whose deleted_at equals the parent's. Subtasks
  // trashed earlier on their own stay in the trash.
  conn.prepare(
          "UPDATE tasks SET deleted_at = NULL, version = version + 1, updated_at = ? "
          "WHERE id = ? OR (parent_task_id = ? AND deleted_at = ?)")
      .bindAll(now, t.id, t.id, t.deletedAt)
      .run();
  indexing::task(conn, t.id, now);
}

void setEvidenceRule(db::Connection& conn, const Task& t, bool required, int64_t now) {
  conn.prepare("UPDATE tasks SET requires_evidence = ?, version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(required, now, t.id)
      .run();
}

// Counts the other live cards of the same company and status whose rank lies strictly between two
// ranks.
int64_t cardsBetween(db::Connection& conn, const Task& t, int64_t above, int64_t below) {
  auto st = conn.prepare(
      "SELECT COUNT(*) FROM tasks WHERE company_id = ? AND status = ? AND deleted_at IS NULL "
      "AND id <> ? AND board_rank > ? AND board_rank < ?");
  st.bindAll(t.companyId, t.status, t.id, above, below);
  st.step();
  return st.int64(0);
}

// Renumbers every task of the company, trashed ones and all statuses included, to 1024, 2048 and
// so on in current order. This keeps their relative order and reopens gaps for rankBetween,
// without bumping version.
void spreadRanks(db::Connection& conn, const std::string& companyId) {
  auto all = conn.prepare("SELECT id FROM tasks WHERE company_id = ? ORDER BY board_rank, id");
  all.bind(1, companyId);
  std::vector<std::string> ids;
  while (all.step()) ids.push_back(all.text(0));
  auto upd = conn.prepare("UPDATE tasks SET board_rank = ? WHERE id = ?");
  for (size_t i = 0; i < ids.size(); ++i) {
    upd.bindAll(static_cast<int64_t>(i + 1) * kRankStep, ids[i]).run();
    upd.reset();
  }
}

// Stores a computed rank. Unlike spreadRanks, this counts as a change of the task and bumps
// version.
void setRank(db::Connection& conn, const Task& t, int64_t rank, int64_t now) {
  conn.prepare("UPDATE tasks SET board_rank = ?, version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(rank, now, t.id)
      .run();
}

}  // namespace tesela::modules::work::store
