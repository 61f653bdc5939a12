/*
 * Reads and writes projects and their members in SQL for the work module. Every project select is
 * built from one column list plus kFrom, which joins the owner's name and the reading person's own
 * membership row, so isMember and memberRole describe that person. list filters by company,
 * confidentiality, trash, status, text, owner and talent, and pages by a created_at and id cursor;
 * find loads one row. The other readers answer smaller questions about people, tasks and
 * visibility, and insert and update refresh the search index through indexing::project.
 */
#include <cctype>
#include <variant>

#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/work/indexing.h"
#include "modules/work/projects.h"

namespace tesela::modules::work::projects::store {
namespace {

// `?1` is the reading person throughout, so every select binds it first.
const db::Columns<Project>& columns() {
  // Built once on first use, and the order of add calls sets both the select list and how read
  // fills a Project. clientName prefers a non-empty trade name, then the legal name, then the
  // person's first name with any last name.
  static const auto c = db::Columns<Project>()
                            .add("p.id", &Project::id)
                            .add("p.company_id", &Project::companyId)
                            .add("p.seq", &Project::seq)
                            .add("p.code", &Project::code)
                            .add("p.name", &Project::name)
                            .add("p.description", &Project::description)
                            .add("p.kind", &Project::kind)
                            .add("p.status", &Project::status)
                            .add("p.owner_id", &Project::ownerId)
                            .add("o.display_name", &Project::ownerName)
                            .add("p.company_contact_id", &Project::companyContactId)
                            .add("(SELECT COALESCE(NULLIF(org.trade_name, ''), org.legal_name, person.first_name || "
                                 "COALESCE(' ' || NULLIF(person.last_name, ''), '')) FROM crm_company_contacts r "
                                 "LEFT JOIN crm_organizations org ON org.id = r.organization_id "
                                 "LEFT JOIN crm_contacts person ON person.id = r.contact_id WHERE r.id = p.company_contact_id)",
                                 &Project::clientName)
                            .add("p.talent_id", &Project::talentId)
                            .add("p.starts_on", &Project::startsOn)
                            .add("p.ends_on", &Project::endsOn)
                            .add("p.budget_cents", &Project::budgetCents)
                            .add("p.currency", &Project::currency)
                            .add("p.confidentiality", &Project::confidentiality)
                            .add("p.closing_summary", &Project::closingSummary)
                            .add("p.cancelled_reason", &Project::cancelledReason)
                            .add("p.created_at", &Project::createdAt)
                            .add("p.updated_at", &Project::updatedAt)
                            .add("p.deleted_at", &Project::deletedAt)
                            .add("p.version", &Project::version)
                            .add("(SELECT COUNT(*) FROM tasks t WHERE t.project_id = p.id AND t.deleted_at IS NULL)",
                                 &Project::taskCount)
                            .add("(SELECT COUNT(*) FROM tasks t WHERE t.project_id = p.id AND t.deleted_at IS NULL "
                                 "AND t.status IN ('pending', 'in_progress', 'blocked'))",
                                 &Project::openTaskCount)
                            .add("me.user_id IS NOT NULL", &Project::isMember)
                            .add("me.project_role", &Project::memberRole);
  return c;
}

// project_members holds one row per project and user, as the conflict target in addMember shows,
// so this join adds at most one row per project for the reader bound to ?1.
const char* kFrom =
    " FROM projects p LEFT JOIN users o ON o.id = p.owner_id"
    " LEFT JOIN project_members me ON me.project_id = p.id AND me.user_id = ?1 ";

// kFrom ends with a space, so callers can append WHERE directly.
std::string select() { return "SELECT " + columns().list() + kFrom; }

// Builds a substring LIKE pattern: each %, _ and backslash is escaped with a backslash and every
// byte is lowered, so A_1 becomes %a\_1%.
std::string likePattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out + "%";
}

}  // namespace

std::vector<Project> list(db::Connection& conn, const Filter& f) {
  using Value = std::variant<std::string, int64_t>;
  // ?1 is always the reader, so n hands out ?2 onward; two companies become ?2 and ?3.
  std::vector<Value> args{f.userId};
  const auto n = [&args](Value v) {
    args.push_back(std::move(v));
    return "?" + std::to_string(args.size());
  };
  std::string where = "WHERE p.company_id IN (";
  for (size_t i = 0; i < f.companies.size(); ++i) where += (i ? ", " : "") + n(f.companies[i]);
  where += ")";
  // Restricted ones only for their owner, their members and the direction of their company.
  where += " AND (p.confidentiality = 'normal' OR p.owner_id = ?1 OR me.user_id IS NOT NULL";
  // Each company where the reader is admin adds its own clause.
  for (const auto& c : f.adminCompanies) where += " OR p.company_id = " + n(c);
  where += ")";
  where += f.trash ? " AND p.deleted_at IS NOT NULL" : " AND p.deleted_at IS NULL";
  // Explicit statuses win. Without them, the trash shows every status and the normal view only
  // open ones.
  if (f.statuses) {
    where += " AND p.status IN (";
    for (size_t i = 0; i < f.statuses->size(); ++i) where += (i ? ", " : "") + n((*f.statuses)[i]);
    where += ")";
  } else if (!f.trash) {
    where += " AND p.status IN ('planning', 'active', 'on_hold')";
  }
  // The same pattern is bound twice under two numbers and matched against the lowered name or
  // code.
  if (f.text) {
    const auto pattern = likePattern(*f.text);
    where += " AND (LOWER(p.name) LIKE " + n(pattern) + " ESCAPE '\\' OR LOWER(p.code) LIKE " + n(pattern) + " ESCAPE '\\')";
  }
  if (f.ownerId) where += " AND p.owner_id = " + n(*f.ownerId);
  if (f.talentId) where += " AND p.talent_id = " + n(*f.talentId);
  // Keyset paging keeps only rows strictly after the cursor in the descending order, with id
  // breaking ties on equal created_at.
  if (f.after) {
    const auto at = n(f.after->first);
    where += " AND (p.created_at < " + at + " OR (p.created_at = " + at + " AND p.id < " + n(f.after->second) + "))";
  }
  // The page is chosen first, so that the task counts are read for its rows only.
  const std::string order = " ORDER BY p.created_at DESC, p.id DESC";
  // One row beyond f.limit is fetched, which lets a caller see whether another page follows. The
  // inner and outer queries share the same order.
  auto st = conn.cached(select() + "WHERE p.id IN (SELECT p.id" + kFrom + where + order + " LIMIT " +
                        std::to_string(f.limit + 1) + ")" + order);
  int i = 0;
  // Each value is bound at its position in args, starting at 1 with the reader.
  for (const auto& a : args) std::visit([&](const auto& v) { st->bind(++i, v); }, a);
  std::vector<Project> out;
  out.reserve(f.limit + 1);
  while (st->step()) out.push_back(columns().read(*st));
  return out;
}

std::optional<Project> find(db::Connection& conn, const std::string& id, const std::string& userId) {
  // The id takes ?2 because ?1 inside kFrom is the reader, which is why bindAll passes userId
  // first.
  static const std::string sql = select() + "WHERE p.id = ?2";
  auto st = conn.cached(sql);
  st->bindAll(userId, id);
  if (!st->step()) return std::nullopt;
  return columns().read(*st);
}

// Equal names fall back to user_id, so the order stays stable.
std::vector<Member> members(db::Connection& conn, const std::string& projectId) {
  auto st = conn.prepare(
      "SELECT m.user_id, u.display_name, m.project_role FROM project_members m JOIN users u ON u.id = m.user_id "
      "WHERE m.project_id = ? ORDER BY u.display_name, m.user_id");
  st.bindAll(projectId);
  std::vector<Member> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
  return out;
}

// Statuses without tasks are left out rather than returned as zero.
std::vector<std::pair<std::string, int64_t>> taskCounts(db::Connection& conn, const std::string& projectId) {
  auto st = conn.prepare(
      "SELECT status, COUNT(*) FROM tasks WHERE project_id = ? AND deleted_at IS NULL GROUP BY status");
  st.bindAll(projectId);
  std::vector<std::pair<std::string, int64_t>> out;
  while (st.step()) out.emplace_back(st.text(0), st.int64(1));
  return out;
}

// An all-day due time counts as overdue only after its whole day has passed: with due_at D, a now
// of D + 86400000 counts and D + 86399999 does not. Timed tasks are overdue as soon as now passes
// due_at.
int64_t overdueCount(db::Connection& conn, const std::string& projectId, int64_t now) {
  auto st = conn.prepare(
      "SELECT COUNT(*) FROM tasks WHERE project_id = ? AND deleted_at IS NULL AND status IN ('pending', "
      "'in_progress', 'blocked') AND due_at IS NOT NULL AND ((due_all_day = 1 AND due_at + 86400000 <= ?) OR "
      "(due_all_day = 0 AND due_at < ?))");
  st.bindAll(projectId, now, now);
  st.step();
  return st.int64(0);
}

// Open means pending, in_progress or blocked, the same set the column counts use.
std::vector<std::string> openTasks(db::Connection& conn, const std::string& projectId) {
  auto st = conn.prepare(
      "SELECT id FROM tasks WHERE project_id = ? AND deleted_at IS NULL AND status IN ('pending', 'in_progress', "
      "'blocked') ORDER BY id");
  st.bindAll(projectId);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

// Returns the display name only for an enabled user holding projects:read in that company, and
// nullopt otherwise.
std::optional<std::string> person(db::Connection& conn, const std::string& companyId, const std::string& userId) {
  auto st = conn.prepare(
      "SELECT u.display_name FROM users u JOIN membership_permissions mp ON mp.user_id = u.id AND mp.company_id = ? "
      "AND mp.permission = 'projects:read' WHERE u.id = ? AND u.disabled_at IS NULL");
  st.bindAll(companyId, userId);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// Applies the same rule as person to everyone in the company, sorted by name.
std::vector<std::pair<std::string, std::string>> people(db::Connection& conn, const std::string& companyId) {
  auto st = conn.prepare(
      "SELECT u.id, u.display_name FROM users u JOIN membership_permissions mp ON mp.user_id = u.id AND "
      "mp.company_id = ? AND mp.permission = 'projects:read' WHERE u.disabled_at IS NULL ORDER BY u.display_name");
  st.bindAll(companyId);
  std::vector<std::pair<std::string, std::string>> out;
  while (st.step()) out.emplace_back(st.text(0), st.text(1));
  return out;
}

// Repeats the visibility rule in SQL, with admin meaning a projects:admin permission in the
// project's company. Deleted projects are not excluded.
bool seenBy(db::Connection& conn, const std::string& projectId, const std::string& userId) {
  auto st = conn.prepare(
      "SELECT 1 FROM projects p WHERE p.id = ?1 AND (p.confidentiality = 'normal' OR p.owner_id = ?2 "
      "OR EXISTS (SELECT 1 FROM project_members m WHERE m.project_id = p.id AND m.user_id = ?2) "
      "OR EXISTS (SELECT 1 FROM membership_permissions mp WHERE mp.user_id = ?2 AND mp.company_id = p.company_id "
      "AND mp.permission = 'projects:admin'))");
  st.bindAll(projectId, userId);
  return st.step();
}

// Keeps only the ids the person owns or is a member of; normal confidentiality and admin rights do
// not count here. An empty input returns at once.
std::vector<std::string> seenAmong(db::Connection& conn, const std::string& userId, const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  std::string in;
  // Three ids give ?2, ?3, ?4.
  for (size_t i = 0; i < ids.size(); ++i) in += (i ? ", ?" : "?") + std::to_string(i + 2);
  auto st = conn.prepare("SELECT p.id FROM projects p WHERE p.id IN (" + in +
                         ") AND (p.owner_id = ?1 OR EXISTS (SELECT 1 FROM project_members m WHERE m.project_id = p.id "
                         "AND m.user_id = ?1))");
  // ?1 is the person, so the ids follow from the second place on.
  st.bind(1, userId);
  for (size_t i = 0; i < ids.size(); ++i) st.bind(static_cast<int>(i) + 2, ids[i]);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

// The contact must belong to this company and be neither deleted nor merged into another.
bool isClient(db::Connection& conn, const std::string& companyId, const std::string& companyContactId) {
  auto st = conn.prepare(
      "SELECT 1 FROM crm_company_contacts WHERE id = ? AND company_id = ? AND deleted_at IS NULL "
      "AND merged_into_id IS NULL");
  st.bindAll(companyContactId, companyId);
  return st.step();
}

// Falls back to PRY when the company row is missing.
std::string companyCode(db::Connection& conn, const std::string& companyId) {
  auto st = conn.prepare("SELECT code FROM companies WHERE id = ?");
  st.bindAll(companyId);
  return st.step() ? st.text(0) : "PRY";
}

int64_t nextSeq(db::Connection& conn, const std::string& companyId) {
  // The first number continues after projects written without the counter (demo data).
  auto st = conn.cached(
      "INSERT INTO project_counters (company_id, last_seq) "
      "VALUES (?1, (SELECT COALESCE(MAX(seq), 0) + 1 FROM projects WHERE company_id = ?1)) "
      "ON CONFLICT (company_id) DO UPDATE SET last_seq = project_counters.last_seq + 1 RETURNING last_seq");
  // The first call for a company inserts MAX(seq) + 1, and later calls add one to last_seq. After
  // demo seeding with six projects, the first call returns 7 and the next returns 8.
  st->bindAll(companyId);
  st->step();
  return st->int64(0);
}

// New rows start at version 1 with updated_at equal to createdAt, and are then indexed with that
// time.
void insert(db::Connection& conn, const Project& p, const std::string& createdBy) {
  conn.prepare(
          "INSERT INTO projects (id, company_id, seq, code, name, description, kind, status, owner_id, "
          "company_contact_id, talent_id, starts_on, ends_on, budget_cents, currency, confidentiality, "
          "closing_summary, cancelled_reason, created_by, created_at, updated_at, deleted_at, version) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)")
      .bindAll(p.id, p.companyId, p.seq, p.code, p.name, p.description, p.kind, p.status, p.ownerId,
               p.companyContactId, p.talentId, p.startsOn, p.endsOn, p.budgetCents, p.currency, p.confidentiality,
               p.closingSummary, p.cancelledReason, createdBy, p.createdAt, p.createdAt, p.deletedAt)
      .run();
  indexing::project(conn, p.id, p.createdAt);
}

// Writes every editable column from p, stamps updated_at with now, raises version by one and
// reindexes the project.
void update(db::Connection& conn, const Project& p, int64_t now) {
  conn.prepare(
          "UPDATE projects SET name = ?, description = ?, kind = ?, status = ?, owner_id = ?, company_contact_id = ?, "
          "talent_id = ?, starts_on = ?, ends_on = ?, budget_cents = ?, currency = ?, confidentiality = ?, "
          "closing_summary = ?, cancelled_reason = ?, deleted_at = ?, updated_at = ?, version = version + 1 "
          "WHERE id = ?")
      .bindAll(p.name, p.description, p.kind, p.status, p.ownerId, p.companyContactId, p.talentId, p.startsOn,
               p.endsOn, p.budgetCents, p.currency, p.confidentiality, p.closingSummary, p.cancelledReason,
               p.deletedAt, now, p.id)
      .run();
  indexing::project(conn, p.id, now);
}

// Adding an existing member only changes the role, and the first created_at stays.
void addMember(db::Connection& conn, const std::string& projectId, const std::string& userId, const std::string& role,
               int64_t now) {
  conn.prepare(
          "INSERT INTO project_members (project_id, user_id, project_role, created_at) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (project_id, user_id) DO UPDATE SET project_role = excluded.project_role")
      .bindAll(projectId, userId, role, now)
      .run();
}

void removeMember(db::Connection& conn, const std::string& projectId, const std::string& userId) {
  conn.prepare("DELETE FROM project_members WHERE project_id = ? AND user_id = ?").bindAll(projectId, userId).run();
}

// Marks one task cancelled with the reason, sets status_changed_at and updated_at to now, and
// raises its version.
void cancelTask(db::Connection& conn, const std::string& taskId, const std::string& reason, int64_t now) {
  conn.prepare(
          "UPDATE tasks SET status = 'cancelled', cancelled_reason = ?, status_changed_at = ?, updated_at = ?, "
          "version = version + 1 WHERE id = ?")
      .bindAll(reason, now, now, taskId)
      .run();
}

}  // namespace tesela::modules::work::projects::store
