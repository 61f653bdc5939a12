/*
 * Provides SQL access for approvals: roles and their members, policies, requests and evidence.
 * Each entity has a column map that both builds the SELECT list and reads a row into its struct.
 * Each map is paired with a FROM fragment whose table aliases it depends on. Request lists filter
 * by a list of companies bound as IN placeholders, and the to-decide queries are built from the
 * person's role-membership pairs. Writes to requests and policies increment version in SQL and set
 * updated_at to the caller's now.
 */
#include "modules/approvals/store.h"

#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"

namespace tesela::modules::approvals::store {
namespace {

// Built once on first use. Every column is qualified with an alias from requestFrom (r, ru, du,
// au), so this map works only with that FROM fragment.
const db::Columns<Request>& requestColumns() {
  static const auto columns = db::Columns<Request>()
                                  .add("r.id", &Request::id)
                                  .add("r.company_id", &Request::companyId)
                                  .add("r.subject_type", &Request::subjectType)
                                  .add("r.subject_id", &Request::subjectId)
                                  .add("r.title", &Request::title)
                                  .add("r.summary", &Request::summary)
                                  .add("r.amount", &Request::amount)
                                  .add("r.currency", &Request::currency)
                                  .add("r.discount_pct", &Request::discountPct)
                                  .add("r.proposal", &Request::proposalJson)
                                  .add("r.subject_version", &Request::subjectVersion)
                                  .add("r.subject_hash", &Request::subjectHash)
                                  .add("r.hash_algorithm", &Request::hashAlgorithm)
                                  .add("r.status", &Request::status)
                                  .add("r.requested_by", &Request::requestedBy)
                                  .add("ru.display_name", &Request::requestedByName)
                                  .add("r.requested_at", &Request::requestedAt)
                                  .add("r.decided_by", &Request::decidedBy)
                                  .add("du.display_name", &Request::decidedByName)
                                  .add("r.decided_at", &Request::decidedAt)
                                  .add("r.decision_comment", &Request::decisionComment)
                                  .add("r.self_approved", &Request::selfApproved)
                                  .add("r.invalidated_reason", &Request::invalidatedReason)
                                  .add("r.withdrawn_reason", &Request::withdrawnReason)
                                  .add("r.approver_role_id", &Request::approverRoleId)
                                  .add("r.approver_role_name", &Request::approverRoleName)
                                  .add("r.policy_id", &Request::policyId)
                                  .add("r.policy_name", &Request::policyName)
                                  .add("r.allow_self_approval", &Request::allowSelfApproval)
                                  .add("r.assigned_to", &Request::assignedTo)
                                  .add("au.display_name", &Request::assignedToName)
                                  .add("r.evidence_count", &Request::evidenceCount)
                                  .add("r.version", &Request::version);
  return columns;
}

// The requester is an inner join, so a request whose requester has no users row is not returned.
// Decider and assignee are outer joins whose names stay absent when unset.
const std::string& requestFrom() {
  static const std::string s =
      " FROM approval_requests r JOIN users ru ON ru.id = r.requested_by LEFT JOIN users du ON du.id = r.decided_by "
      "LEFT JOIN users au ON au.id = r.assigned_to";
  return s;
}

// Uses the aliases p and ar from policyFrom. role_key and name come from the joined role, not from
// the policy row.
const db::Columns<Policy>& policyColumns() {
  static const auto columns = db::Columns<Policy>()
                                  .add("p.id", &Policy::id)
                                  .add("p.company_id", &Policy::companyId)
                                  .add("p.name", &Policy::name)
                                  .add("p.description", &Policy::description)
                                  .add("p.subject_type", &Policy::subjectType)
                                  .add("p.min_amount", &Policy::minAmount)
                                  .add("p.max_amount", &Policy::maxAmount)
                                  .add("p.currency", &Policy::currency)
                                  .add("p.min_discount_pct", &Policy::minDiscountPct)
                                  .add("p.requires_approval", &Policy::requiresApproval)
                                  .add("p.approver_role_id", &Policy::approverRoleId)
                                  .add("ar.role_key", &Policy::approverRoleKey)
                                  .add("ar.name", &Policy::approverRoleName)
                                  .add("p.allow_self_approval", &Policy::allowSelfApproval)
                                  .add("p.priority", &Policy::priority)
                                  .add("p.is_active", &Policy::isActive)
                                  .add("p.created_at", &Policy::createdAt)
                                  .add("p.version", &Policy::version);
  return columns;
}

const std::string& policyFrom() {
  // The outer join keeps a policy with no approver role, or an unknown one, with approverRoleKey
  // and approverRoleName absent.
  static const std::string s = " FROM approval_policies p LEFT JOIN approval_roles ar ON ar.id = p.approver_role_id";
  return s;
}

// Uses the aliases e and u, which evidence() and findEvidence() supply with a join on the creator.
const db::Columns<Evidence>& evidenceColumns() {
  static const auto columns = db::Columns<Evidence>()
                                  .add("e.id", &Evidence::id)
                                  .add("e.request_id", &Evidence::requestId)
                                  .add("e.kind", &Evidence::kind)
                                  .add("e.created_by", &Evidence::createdBy)
                                  .add("e.label", &Evidence::label)
                                  .add("e.note", &Evidence::note)
                                  .add("e.url", &Evidence::url)
                                  .add("e.document_version_id", &Evidence::documentVersionId)
                                  .add("u.display_name", &Evidence::createdByName)
                                  .add("e.created_at", &Evidence::createdAt);
  return columns;
}

template <typename Row>
std::vector<Row> readAll(db::Statement& st, const db::Columns<Row>& columns) {
  // Steps to the end of the result set, reading each row through the same column map used to build
  // the SELECT list.
  std::vector<Row> out;
  while (st.step()) out.push_back(columns.read(st));
  return out;
}

// Takes the index of the last parameter already bound and fills the following ones. It returns the
// new last index so calls can chain. Example: i = 1 with two companies binds parameters 2 and 3
// and returns 3.
int bindCompanies(db::Statement& st, int i, const std::vector<std::string>& companies) {
  for (const auto& c : companies) st.bind(++i, c);
  return i;
}

// Expects the columns in the order id, role_key, name, which every role query here selects.
Role readRole(const db::Statement& st) { return {st.text(0), st.text(1), st.text(2)}; }

// The requests a person may decide: pending, of a role the person holds in the request's company
// (the pairs come first from the small members table, so the requests are read off one index
// range per pair), and not their own unless the request's policy allowed it.
struct Decidable {
  std::vector<std::pair<std::string, std::string>> pairs;  // company, role
  std::string sql;
  // True when the person holds no role in the given companies. Callers must stop there, because
  // sql would otherwise contain an empty "()" condition.
  bool empty() const { return pairs.empty(); }
};

Decidable decidable(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies) {
  Decidable d;
  if (companies.empty()) return d;
  // The statement text depends on the number of companies, so each count gets its own cached
  // statement.
  auto st = conn.cached("SELECT company_id, role_id FROM approval_role_members WHERE user_id = ? AND company_id IN (" +
                        http::placeholders(companies.size()) + ") ORDER BY company_id, role_id");
  st->bind(1, userId);
  // Companies start after parameter 1, which is the user id.
  bindCompanies(*st, 1, companies);
  while (st->step()) d.pairs.emplace_back(st->text(0), st->text(1));
  std::string any;
  // With pairs (A, r1) and (B, r2) this gives "(r.company_id = ? AND r.approver_role_id = ?) OR
  // (r.company_id = ? AND r.approver_role_id = ?)".
  for (size_t i = 0; i < d.pairs.size(); ++i) any += (i ? " OR " : "") + std::string("(r.company_id = ? AND r.approver_role_id = ?)");
  // The final placeholder is the viewer's id. It keeps the viewer's own requests out unless
  // self-approval was allowed, matching mayDecide.
  d.sql = "(" + any + ") AND r.status = 'pending' AND (r.requested_by <> ? OR r.allow_self_approval = 1)";
  return d;
}

int bindDecidable(db::Statement& st, int i, const Decidable& d, const std::string& userId) {
  // Binds in the order decidable wrote its SQL: every pair, then the user id. It returns the last
  // index used.
  for (const auto& [company, role] : d.pairs) st.bind(++i, company).bind(++i, role);
  st.bind(++i, userId);
  return i;
}

// Takes two parameters, the requester's id and sinceMs. Pending requests always match. Settled
// ones match when their decision time, or their last update if never decided, is at or after
// sinceMs.
const char* kOwnRecent = "r.requested_by = ? AND (r.status = 'pending' OR COALESCE(r.decided_at, r.updated_at) >= ?)";

}  // namespace

std::vector<Role> roles(db::Connection& conn) {
  // Sorting by name and then id gives a stable order even when two names are equal.
  auto st = conn.cached("SELECT id, role_key, name FROM approval_roles ORDER BY name, id");
  std::vector<Role> out;
  while (st->step()) out.push_back(readRole(*st));
  return out;
}

std::optional<Role> findRole(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT id, role_key, name FROM approval_roles WHERE id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return readRole(*st);
}

std::optional<Role> roleByKey(db::Connection& conn, const std::string& key) {
  auto st = conn.cached("SELECT id, role_key, name FROM approval_roles WHERE role_key = ?");
  st->bind(1, key);
  if (!st->step()) return std::nullopt;
  return readRole(*st);
}

std::vector<Person> members(db::Connection& conn, const std::string& roleId, const std::string& companyId) {
  auto st = conn.cached(
      "SELECT u.id, u.display_name FROM approval_role_members m JOIN users u ON u.id = m.user_id "
      "WHERE m.role_id = ? AND m.company_id = ? ORDER BY u.display_name, u.id");
  st->bindAll(roleId, companyId);
  std::vector<Person> out;
  while (st->step()) out.push_back({st->text(0), st->text(1)});
  return out;
}

bool isMember(db::Connection& conn, const std::string& roleId, const std::string& companyId, const std::string& userId) {
  auto st = conn.cached("SELECT 1 FROM approval_role_members WHERE role_id = ? AND company_id = ? AND user_id = ?");
  st->bindAll(roleId, companyId, userId);
  // Any matching row means membership. Duplicate membership rows make no difference.
  return st->step();
}

std::vector<Policy> policies(db::Connection& conn, const std::vector<std::string>& companies, bool includeInactive) {
  // Returns nothing without querying when there are no companies, since "IN ()" is not valid.
  if (companies.empty()) return {};
  auto st = conn.prepare("SELECT " + policyColumns().list() + policyFrom() + " WHERE p.company_id IN (" +
                         http::placeholders(companies.size()) + ")" + (includeInactive ? "" : " AND p.is_active = 1") +
                         " ORDER BY p.company_id, p.priority, p.created_at, p.id");
  bindCompanies(st, 0, companies);
  return readAll(st, policyColumns());
}

// Sorted like applicable()'s tie-break, though applicable() chooses its own minimum and does not
// rely on this order.
std::vector<Policy> activePolicies(db::Connection& conn, const std::string& companyId, const std::string& subjectType) {
  auto st = conn.cached("SELECT " + policyColumns().list() + policyFrom() +
                        " WHERE p.company_id = ? AND p.subject_type = ? AND p.is_active = 1"
                        " ORDER BY p.priority, p.created_at, p.id");
  st->bindAll(companyId, subjectType);
  return readAll(*st, policyColumns());
}

std::optional<Policy> findPolicy(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + policyColumns().list() + policyFrom() + " WHERE p.id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return policyColumns().read(*st);
}

// A createdAt of zero is replaced by now. updated_at is always now.
void insertPolicy(db::Connection& conn, const Policy& p, int64_t now) {
  conn.prepare(
          "INSERT INTO approval_policies (id, company_id, name, description, subject_type, min_amount, max_amount, "
          "currency, min_discount_pct, requires_approval, approver_role_id, allow_self_approval, priority, is_active, "
          "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(p.id, p.companyId, p.name, p.description, p.subjectType, p.minAmount, p.maxAmount, p.currency,
               p.minDiscountPct, p.requiresApproval, p.approverRoleId, p.allowSelfApproval, p.priority, p.isActive,
               p.createdAt ? p.createdAt : now, now)
      .run();
}

// Rewrites every editable field by id. company_id and created_at stay unchanged. The version comes
// from the row, so p.version is not used.
void updatePolicy(db::Connection& conn, const Policy& p, int64_t now) {
  conn.prepare(
          "UPDATE approval_policies SET name = ?, description = ?, subject_type = ?, min_amount = ?, max_amount = ?, "
          "currency = ?, min_discount_pct = ?, requires_approval = ?, approver_role_id = ?, allow_self_approval = ?, "
          "priority = ?, is_active = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(p.name, p.description, p.subjectType, p.minAmount, p.maxAmount, p.currency, p.minDiscountPct,
               p.requiresApproval, p.approverRoleId, p.allowSelfApproval, p.priority, p.isActive, now, p.id)
      .run();
}

// Looks the request up by id alone, in any company.
std::optional<Request> findRequest(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + requestColumns().list() + requestFrom() + " WHERE r.id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return requestColumns().read(*st);
}

// requested_at and version come from r. now is written only as updated_at.
void insertRequest(db::Connection& conn, const Request& r, int64_t now) {
  conn.prepare(
          "INSERT INTO approval_requests (id, company_id, subject_type, subject_id, title, summary, amount, currency, "
          "discount_pct, proposal, subject_version, subject_hash, hash_algorithm, status, requested_by, requested_at, "
          "decided_by, decided_at, decision_comment, self_approved, invalidated_reason, withdrawn_reason, "
          "approver_role_id, approver_role_name, policy_id, policy_name, allow_self_approval, assigned_to, "
          "evidence_count, updated_at, version) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(r.id, r.companyId, r.subjectType, r.subjectId, r.title, r.summary, r.amount, r.currency, r.discountPct,
               r.proposalJson, r.subjectVersion, r.subjectHash, r.hashAlgorithm, r.status, r.requestedBy,
               r.requestedAt, r.decidedBy, r.decidedAt, r.decisionComment, r.selfApproved, r.invalidatedReason,
               r.withdrawnReason, r.approverRoleId, r.approverRoleName, r.policyId, r.policyName,
               r.allowSelfApproval, r.assignedTo, r.evidenceCount, now, r.version)
      .run();
}

std::vector<Request> list(db::Connection& conn, const ListQuery& q) {
  if (q.companies.empty()) return {};
  // The "to_decide" view lists requests oldest first, limited to what the viewer may decide. Every
  // other view lists newest first across the given companies, and "mine" further restricts it to
  // the viewer's own requests.
  const bool ascending = q.view == "to_decide";
  Decidable d;
  std::string sql = "SELECT " + requestColumns().list() + requestFrom() + " WHERE ";
  if (ascending) {
    d = decidable(conn, q.userId, q.companies);
    // With no roles held in these companies, nothing can be decided, so no query runs.
    if (d.empty()) return {};
    sql += d.sql;
  } else {
    sql += "r.company_id IN (" + http::placeholders(q.companies.size()) + ")";
  }
  if (q.view == "mine") sql += " AND r.requested_by = ?";
  if (q.status) sql += " AND r.status = ?";
  if (q.subjectType) sql += " AND r.subject_type = ?";
  // q.after is the (requested_at, id) of the last row of the previous page. The comparison follows
  // the sort direction, so pages neither repeat nor skip rows, even when timestamps are equal.
  if (q.after)
    sql += ascending ? " AND (r.requested_at, r.id) > (?, ?)" : " AND (r.requested_at, r.id) < (?, ?)";
  sql += ascending ? " ORDER BY r.requested_at, r.id LIMIT ?" : " ORDER BY r.requested_at DESC, r.id DESC LIMIT ?";
  auto st = conn.cached(sql);
  // Parameters must be bound in the same order the clauses were appended above: companies or
  // decidable pairs, then requester, status, type, cursor and limit.
  int i = ascending ? bindDecidable(*st, 0, d, q.userId) : bindCompanies(*st, 0, q.companies);
  if (q.view == "mine") st->bind(++i, q.userId);
  if (q.status) st->bind(++i, *q.status);
  if (q.subjectType) st->bind(++i, *q.subjectType);
  if (q.after) {
    const auto& [at, id] = *q.after;
    st->bind(++i, at).bind(++i, id);
  }
  st->bind(++i, q.limit);
  return readAll(*st, requestColumns());
}

int64_t countToDecide(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies) {
  const auto d = decidable(conn, userId, companies);
  if (d.empty()) return 0;
  // Uses only alias r, since d.sql refers to no joined table.
  auto st = conn.cached("SELECT COUNT(*) FROM approval_requests r WHERE " + d.sql);
  bindDecidable(*st, 0, d, userId);
  // COUNT(*) always yields one row, so the result of step is not checked.
  st->step();
  return st->int64(0);
}

std::vector<Request> ownRecent(db::Connection& conn, const std::string& userId,
                               const std::vector<std::string>& companies, int64_t sinceMs, int limit) {
  if (companies.empty()) return {};
  auto st = conn.cached("SELECT " + requestColumns().list() + requestFrom() + " WHERE r.company_id IN (" +
                        http::placeholders(companies.size()) + ") AND " + kOwnRecent +
                        " ORDER BY r.requested_at DESC, r.id DESC LIMIT ?");
  int i = bindCompanies(*st, 0, companies);
  // Binds kOwnRecent's two parameters, then the LIMIT.
  st->bind(++i, userId).bind(++i, sinceMs).bind(++i, limit);
  return readAll(*st, requestColumns());
}

int64_t countOwnRecent(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies,
                       int64_t sinceMs) {
  if (companies.empty()) return 0;
  auto st = conn.cached("SELECT COUNT(*) FROM approval_requests r WHERE r.company_id IN (" +
                        http::placeholders(companies.size()) + ") AND " + kOwnRecent);
  int i = bindCompanies(*st, 0, companies);
  st->bind(++i, userId).bind(++i, sinceMs);
  st->step();
  return st->int64(0);
}

// Writes the decision, its comment and the self-approval flag, and bumps version. decided_at and
// updated_at both take now.
void decide(db::Connection& conn, const std::string& id, const std::string& status, const std::string& userId,
            const std::optional<std::string>& comment, bool selfApproved, int64_t now) {
  conn.prepare(
          "UPDATE approval_requests SET status = ?, decided_by = ?, decided_at = ?, decision_comment = ?, "
          "self_approved = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(status, userId, now, comment, selfApproved, now, id)
      .run();
}

// Only a pending row changes. For a request already decided, withdrawn or invalidated, this does
// nothing.
void invalidate(db::Connection& conn, const std::string& id, const std::string& reason, int64_t now) {
  conn.prepare(
          "UPDATE approval_requests SET status = 'invalidated', invalidated_reason = ?, updated_at = ?, "
          "version = version + 1 WHERE id = ? AND status = 'pending'")
      .bindAll(reason, now, id)
      .run();
}

// reason may be absent and is then stored as null.
void withdraw(db::Connection& conn, const std::string& id, const std::optional<std::string>& reason, int64_t now) {
  conn.prepare(
          "UPDATE approval_requests SET status = 'withdrawn', withdrawn_reason = ?, updated_at = ?, "
          "version = version + 1 WHERE id = ?")
      .bindAll(reason, now, id)
      .run();
}

// Invalidates every pending request on that subject, across all companies, and returns how many
// rows this update changed.
int64_t invalidateSubject(db::Connection& conn, const std::string& subjectType, const std::string& subjectId,
                          const std::string& reason, int64_t now) {
  conn.prepare(
          "UPDATE approval_requests SET status = 'invalidated', invalidated_reason = ?, updated_at = ?, "
          "version = version + 1 WHERE subject_type = ? AND subject_id = ? AND status = 'pending'")
      .bindAll(reason, now, subjectType, subjectId)
      .run();
  return conn.changes();
}

std::vector<Evidence> evidence(db::Connection& conn, const std::string& requestId) {
  // Evidence is listed in the order it was added, with id breaking ties between rows created at
  // the same time.
  auto st = conn.cached("SELECT " + evidenceColumns().list() +
                        " FROM approval_evidence e JOIN users u ON u.id = e.created_by WHERE e.request_id = ? "
                        "ORDER BY e.created_at, e.id");
  st->bind(1, requestId);
  return readAll(*st, evidenceColumns());
}

std::optional<Evidence> findEvidence(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + evidenceColumns().list() +
                        " FROM approval_evidence e JOIN users u ON u.id = e.created_by WHERE e.id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return evidenceColumns().read(*st);
}

// A createdAt of zero is replaced by now. When raise is true, the request's evidence_count and
// version are bumped too. seed passes false because it stores the final count itself.
void insertEvidence(db::Connection& conn, const Evidence& e, int64_t now, bool raise) {
  conn.prepare(
          "INSERT INTO approval_evidence (id, request_id, kind, label, note, url, document_version_id, created_by, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(e.id, e.requestId, e.kind, e.label, e.note, e.url, e.documentVersionId, e.createdBy,
               e.createdAt ? e.createdAt : now)
      .run();
  if (!raise) return;
  conn.prepare(
          "UPDATE approval_requests SET evidence_count = evidence_count + 1, updated_at = ?, version = version + 1 "
          "WHERE id = ?")
      .bindAll(now, e.requestId)
      .run();
}

void deleteEvidence(db::Connection& conn, const Evidence& e, int64_t now) {
  // Deletes the row and then decrements the request's counter. Paired with insertEvidence with
  // raise set, this keeps evidence_count equal to the number of evidence rows.
  conn.prepare("DELETE FROM approval_evidence WHERE id = ?").bind(1, e.id).run();
  conn.prepare(
          "UPDATE approval_requests SET evidence_count = evidence_count - 1, updated_at = ?, version = version + 1 "
          "WHERE id = ?")
      .bindAll(now, e.requestId)
      .run();
}

std::vector<PendingDecision> pendingOf(db::Connection& conn, const std::string& companyId, int limit) {
  // Returns the company's pending requests, oldest first, capped at limit.
  auto st = conn.cached(
      "SELECT id, subject_type, summary, amount, currency FROM approval_requests WHERE company_id = ? "
      "AND status = 'pending' ORDER BY requested_at, id LIMIT ?");
  st->bind(1, companyId).bind(2, limit);
  std::vector<PendingDecision> out;
  while (st->step()) out.push_back({st->text(0), st->text(1), st->text(2), st->optionalText(3), st->optionalText(4)});
  return out;
}

}  // namespace tesela::modules::approvals::store
