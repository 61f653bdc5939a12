/*
 * Holds the SQL for day closures: reading them with company and people names joined, gathering one
 * company's local day as facts for a snapshot, and moving a closure between draft, submitted and
 * reviewed. All reads share one column list, and its order fixes where the five stored counts sit,
 * so selectClosures and readClosure must change together. Each update bumps version and
 * updated_at. The draft insert does nothing when the company already has a closure for that day.
 */
#include "modules/my-day/closure_store.h"

#include "core/timezone.h"
#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/approvals/module.h"

namespace tesela::modules::my_day::closures::store {
namespace {

// Pending approvals kept in one snapshot; the rest wait in Approvals.
constexpr int kDecisionLimit = 100;

// Maps the 18 selected columns, in order, to Closure fields. The static list is built once, on
// first call.
const db::Columns<Closure>& closureColumns() {
  static const auto columns = db::Columns<Closure>()
                                  .add("d.id", &Closure::id)
                                  .add("d.company_id", &Closure::companyId)
                                  .add("c.code", &Closure::companyCode)
                                  .add("c.name", &Closure::companyName)
                                  .add("d.day", &Closure::day)
                                  .add("d.status", &Closure::status)
                                  .add("d.notes", &Closure::notes)
                                  .add("d.next_steps", &Closure::nextSteps)
                                  .add("d.snapshot", &Closure::snapshot)
                                  .add("d.snapshot_generated_at", &Closure::snapshotGeneratedAt)
                                  .add("d.submitted_at", &Closure::submittedAt)
                                  .add("d.submitted_by", &Closure::submittedBy)
                                  .add("s.display_name", &Closure::submittedByName)
                                  .add("d.reviewed_at", &Closure::reviewedAt)
                                  .add("r.display_name", &Closure::reviewedByName)
                                  .add("d.review_comment", &Closure::reviewComment)
                                  .add("d.reopened_count", &Closure::reopenedCount)
                                  .add("d.version", &Closure::version);
  return columns;
}
// The 18 columns above take indexes 0 to 17, so the counts take 18 to 22. Adding a column to
// closureColumns shifts them, and this value must follow.
constexpr int kCountsAt = 18;  // the counts follow the declared columns

std::string selectClosures(bool withSnapshot) {
  std::string columns = closureColumns().list();
  // The list never needs the snapshot text itself.
  if (!withSnapshot) columns.replace(columns.find("d.snapshot,"), 11, "NULL,");
  // The trailing space lets callers append a WHERE clause directly.
  return "SELECT " + columns +
         ", d.completed_count, d.payments_count, d.blockers_count, d.approvals_count, d.proposals_count "
         "FROM day_closures d JOIN companies c ON c.id = d.company_id LEFT JOIN users s ON s.id = d.submitted_by "
         "LEFT JOIN users r ON r.id = d.reviewed_by ";
}

// Reads the declared columns, then the five counts in the order selectClosures selects them:
// completed, payments, blockers, approvals, proposals.
Closure readClosure(const db::Statement& st) {
  Closure c = closureColumns().read(st);
  c.counts = {st.int64(kCountsAt), st.int64(kCountsAt + 1), st.int64(kCountsAt + 2), st.int64(kCountsAt + 3),
              st.int64(kCountsAt + 4)};
  return c;
}

std::vector<Closure> readAll(db::Statement& st) {
  std::vector<Closure> out;
  while (st.step()) out.push_back(readClosure(st));
  return out;
}

}  // namespace

std::optional<Closure> find(db::Connection& conn, const std::string& id) {
  auto st = conn.prepare(selectClosures(true) + "WHERE d.id = ?");
  st.bind(1, id);
  // No row with that id gives nullopt.
  if (!st.step()) return std::nullopt;
  return readClosure(st);
}

std::vector<Closure> ofDay(db::Connection& conn, const std::vector<std::string>& companies, const std::string& day) {
  // An empty company list returns early, because the IN list would otherwise have no placeholders.
  if (companies.empty()) return {};
  auto st = conn.prepare(selectClosures(true) + "WHERE d.day = ? AND d.company_id IN (" +
                         http::placeholders(companies.size()) + ") ORDER BY c.name, d.id");
  // The day takes placeholder 1 and the companies take 2 onward, matching their order in the query
  // text.
  int i = 1;
  st.bind(i, day);
  for (const auto& c : companies) st.bind(++i, c);
  return readAll(st);
}

// Uses the select without the snapshot text. Binds go in the order the text is built: companies,
// then from and to (both inclusive), then the status only when one is given.
std::vector<Closure> list(db::Connection& conn, const ListFilter& f) {
  if (f.companies.empty()) return {};
  auto st = conn.prepare(selectClosures(false) + "WHERE d.company_id IN (" + http::placeholders(f.companies.size()) +
                         ") AND d.day >= ? AND d.day <= ?" + (f.status ? " AND d.status = ?" : "") +
                         " ORDER BY CASE WHEN d.status = 'submitted' THEN 0 ELSE 1 END, d.day DESC, c.name, d.id");
  int i = 0;
  for (const auto& c : f.companies) st.bind(++i, c);
  st.bind(++i, f.from);
  st.bind(++i, f.to);
  if (f.status) st.bind(++i, *f.status);
  return readAll(st);
}

DayFacts facts(db::Connection& conn, const std::string& companyId, const std::string& day) {
  DayFacts out;
  // The day must be a valid date, because parseDate's result is dereferenced without a check.
  const int64_t dayNumber = *tz::parseDate(day);
  // start and end bound that local day half-open: an instant at end belongs to the next day.
  const int64_t start = tz::instantOf(dayNumber), end = tz::instantOf(dayNumber + 1);
  auto done = conn.cached(
      "SELECT t.id, t.title, u.display_name, t.status_changed_at FROM tasks t LEFT JOIN users u ON u.id = t.assignee_id "
      "WHERE t.company_id = ? AND t.status = 'done' AND t.status_changed_at >= ? AND t.status_changed_at < ? "
      "AND t.deleted_at IS NULL ORDER BY t.status_changed_at, t.id");
  done->bind(1, companyId).bind(2, start).bind(3, end);
  while (done->step()) out.completed.push_back({done->text(0), done->text(1), done->optionalText(2), done->int64(3)});

  auto created = conn.cached(
      "SELECT COUNT(*) FROM tasks WHERE company_id = ? AND created_at >= ? AND created_at < ? AND deleted_at IS NULL");
  created->bind(1, companyId).bind(2, start).bind(3, end);
  created->step();
  out.createdCount = created->int64(0);

  // Overdue at the end of that day: still open and due on an earlier day.
  auto overdue = conn.cached(
      "SELECT COUNT(*) FROM tasks WHERE company_id = ? AND due_day < ? AND deleted_at IS NULL "
      "AND status IN ('pending', 'in_progress', 'blocked')");
  // Compares due_day with the day number and reads each task's current status.
  overdue->bind(1, companyId).bind(2, dayNumber);
  overdue->step();
  out.overdueCount = overdue->int64(0);

  // Blocked tasks are the ones blocked now; no filter by day applies.
  auto blocked = conn.cached(
      "SELECT t.id, t.title, t.blocked_reason, u.display_name FROM tasks t LEFT JOIN users u ON u.id = t.assignee_id "
      "WHERE t.company_id = ? AND t.status = 'blocked' AND t.deleted_at IS NULL ORDER BY t.status_changed_at, t.id");
  blocked->bind(1, companyId);
  while (blocked->step())
    out.blocked.push_back({blocked->text(0), blocked->text(1), blocked->optionalText(2), blocked->optionalText(3)});

  // Takes only the day's active, done and proposed priorities, grouped by owner name and then by
  // position.
  auto priorities = conn.cached(
      "SELECT p.id, p.title, p.status, o.display_name, b.display_name FROM my_day_priorities p "
      "JOIN users o ON o.id = p.owner_user_id LEFT JOIN users b ON b.id = p.proposed_by "
      "WHERE p.company_id = ? AND p.day = ? AND p.status IN ('active', 'done', 'proposed') "
      "ORDER BY o.display_name, p.position, p.id");
  priorities->bind(1, companyId).bind(2, day);
  while (priorities->step())
    out.priorities.push_back({priorities->text(0), priorities->text(1), priorities->text(2),
                              priorities->optionalText(3), priorities->optionalText(4)});

  // At most kDecisionLimit pending approvals are copied into the facts.
  for (auto& d : approvals::pendingOf(conn, companyId, kDecisionLimit))
    out.approvals.push_back({d.id, d.subjectType, d.summary, d.amount, d.currency});
  out.collections = finance::collectionsOn(conn, companyId, day);
  return out;
}

// snapshot_generated_at, created_at and updated_at all take now, and the counts go to their own
// columns beside the snapshot text.
void insertDraft(db::Connection& conn, const std::string& id, const std::string& companyId, const std::string& day,
                 const std::string& snapshot, const Counts& counts, const std::string& userId, int64_t now) {
  conn.prepare(
          "INSERT INTO day_closures (id, company_id, day, status, snapshot, snapshot_generated_at, completed_count, "
          "payments_count, blockers_count, approvals_count, proposals_count, created_by, created_at, updated_at) "
          "VALUES (?, ?, ?, 'draft', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (company_id, day) DO NOTHING")
      .bindAll(id, companyId, day, snapshot, now, counts.completed, counts.payments, counts.blockers, counts.approvals,
               counts.proposals, userId, now, now)
      .run();
}

// Replaces the snapshot and its counts in one statement, so the stored counts match the stored
// text.
void setSnapshot(db::Connection& conn, const std::string& id, const std::string& snapshot, const Counts& counts,
                 int64_t now) {
  conn.prepare(
          "UPDATE day_closures SET snapshot = ?, snapshot_generated_at = ?, completed_count = ?, payments_count = ?, "
          "blockers_count = ?, approvals_count = ?, proposals_count = ?, version = version + 1, updated_at = ? "
          "WHERE id = ?")
      .bindAll(snapshot, now, counts.completed, counts.payments, counts.blockers, counts.approvals, counts.proposals,
               now, id)
      .run();
}

// Both texts are written on every call, and a nullopt stores NULL.
void setTexts(db::Connection& conn, const std::string& id, const std::optional<std::string>& notes,
              const std::optional<std::string>& nextSteps, int64_t now) {
  conn.prepare("UPDATE day_closures SET notes = ?, next_steps = ?, version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(notes, nextSteps, now, id)
      .run();
}

// The statement does not look at the current status, and any stored review columns are left as
// they are.
void submit(db::Connection& conn, const std::string& id, const std::string& userId, int64_t now) {
  conn.prepare(
          "UPDATE day_closures SET status = 'submitted', submitted_at = ?, submitted_by = ?, version = version + 1, "
          "updated_at = ? WHERE id = ?")
      .bindAll(now, userId, now, id)
      .run();
}

void review(db::Connection& conn, const std::string& id, const std::string& userId,
            const std::optional<std::string>& comment, int64_t now) {
  conn.prepare(
          "UPDATE day_closures SET status = 'reviewed', reviewed_at = ?, reviewed_by = ?, review_comment = ?, "
          "version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(now, userId, comment, now, id)
      .run();
}

// Sends the closure back to draft, clears who submitted it and when, stores the reason and counts
// the reopening. The review columns are left as they were.
void reopen(db::Connection& conn, const std::string& id, const std::string& reason, int64_t now) {
  conn.prepare(
          "UPDATE day_closures SET status = 'draft', submitted_at = NULL, submitted_by = NULL, reopen_reason = ?, "
          "reopened_count = reopened_count + 1, version = version + 1, updated_at = ? WHERE id = ?")
      .bindAll(reason, now, id)
      .run();
}

}  // namespace tesela::modules::my_day::closures::store
