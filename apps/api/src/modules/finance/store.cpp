/*
 * Builds and runs the SQL for finance obligations, plus the lookups that check which company a
 * referenced contact, project, document or quote belongs to. One column map and one FROM clause
 * serve both findObligation and list, so a field is read the same way in both. The ListQuery
 * filter is turned into SQL by one helper shared by list, count and openBalances, so a page, its
 * total and its open balances start from the same filter. Money stays as the text the database
 * holds, and nothing here adds amounts. Every value is bound as a parameter except limit and
 * offset, which are integers written into the SQL.
 */
#include "modules/finance/store.h"

#include <cstdio>

#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"

namespace tesela::modules::finance::store {
namespace {

// The name a client relation shows: the organisation's trade or legal name, or the person's.
const char* kContactName =
    "COALESCE((SELECT COALESCE(og.trade_name, og.legal_name, TRIM(pc.first_name || ' ' || COALESCE(pc.last_name, ''))) "
    "FROM crm_company_contacts r LEFT JOIN crm_organizations og ON og.id = r.organization_id "
    "LEFT JOIN crm_contacts pc ON pc.id = r.contact_id WHERE r.id = o.company_contact_id), '')";

// Built once. Each add pairs a SELECT expression with the field it fills, and the aliases o, c,
// pj, q and au refer to the joins in kObligationFrom, so a column from a new table also needs a
// join there.
const db::Columns<Obligation>& obligationColumns() {
  static const auto columns = db::Columns<Obligation>()
                                  .add("o.id", &Obligation::id)
                                  .add("o.company_id", &Obligation::companyId)
                                  .add("c.name", &Obligation::companyName)
                                  .add("c.color", &Obligation::companyColor)
                                  .add("o.kind", &Obligation::kind)
                                  .add("o.folio", &Obligation::folio)
                                  .add("o.company_contact_id", &Obligation::contactId)
                                  .add(kContactName, &Obligation::contactName)
                                  .add("o.supplier_id", &Obligation::supplierId)
                                  .add("o.project_id", &Obligation::projectId)
                                  .add("pj.name", &Obligation::projectName)
                                  .add("o.quote_id", &Obligation::quoteId)
                                  .add("q.number", &Obligation::quoteFolio)
                                  .add("o.concept", &Obligation::conceptText)
                                  .add("o.amount", &Obligation::amount)
                                  .add("o.currency", &Obligation::currency)
                                  .add("o.due_on", &Obligation::dueOn)
                                  .add("o.invoice_reference", &Obligation::invoiceReference)
                                  .add("o.notes", &Obligation::notes)
                                  .add("o.status", &Obligation::status)
                                  .add("o.paid_amount", &Obligation::paidAmount)
                                  .add("o.pending_amount", &Obligation::pendingAmount)
                                  .add("o.balance", &Obligation::balance)
                                  .add("o.payment_rows", &Obligation::paymentRows)
                                  .add("o.cancelled_reason", &Obligation::cancelledReason)
                                  .add("o.requires_approval", &Obligation::requiresApproval)
                                  .add("o.approval_status", &Obligation::approvalStatus)
                                  .add("o.approved_by", &Obligation::approvedBy)
                                  .add("au.display_name", &Obligation::approvedByName)
                                  .add("o.approval_comment", &Obligation::approvalComment)
                                  .add("o.approved_at", &Obligation::approvedAt)
                                  .add("o.created_by", &Obligation::createdBy)
                                  .add("o.created_at", &Obligation::createdAt)
                                  .add("o.updated_at", &Obligation::updatedAt)
                                  .add("o.version", &Obligation::version);
  return columns;
}

// companies is an inner join, so an obligation is returned only together with its company row. A
// project is joined only while it is not deleted, so a deleted project leaves projectId set with
// no projectName. The quote and the approver are optional.
const char* kObligationFrom =
    " FROM finance_obligations o JOIN companies c ON c.id = o.company_id "
    "LEFT JOIN projects pj ON pj.id = o.project_id AND pj.deleted_at IS NULL LEFT JOIN quotes q ON q.id = o.quote_id "
    "LEFT JOIN users au ON au.id = o.approved_by";

// Returns the first column of the first row, or nothing when no row matches; it serves the
// reference lookups that need only a company id.
std::optional<std::string> single(db::Connection& conn, const std::string& sql, const std::string& id) {
  auto st = conn.cached(sql);
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return st->text(0);
}

// The WHERE of a list and the values it binds, in order.
struct Where {
  std::string sql;
  // Holds one value per ? in sql, in the same order, so bindValues can number them from 1.
  std::vector<std::string> values;
};

// Each placeholder is appended together with its value, so their order always matches: kind,
// companies, statuses, today, search, approval. Every caller returns early when q.companies is
// empty, so the IN list here always has at least one entry.
Where where(const ListQuery& q) {
  Where w;
  w.sql = " WHERE o.kind = ? AND o.company_id IN (" + http::placeholders(q.companies.size()) + ")";
  w.values.push_back(q.kind);
  w.values.insert(w.values.end(), q.companies.begin(), q.companies.end());
  if (!q.statuses.empty()) {
    w.sql += " AND o.status IN (" + http::placeholders(q.statuses.size()) + ")";
    w.values.insert(w.values.end(), q.statuses.begin(), q.statuses.end());
  }
  // Narrows q.statuses rather than replacing it: statuses [paid] combined with overdue matches
  // nothing. due_on and today are compared as text, so both must use the same date format.
  if (q.overdue) {
    w.sql += " AND o.status IN ('open', 'partially_paid') AND o.due_on < ?";
    w.values.push_back(q.today);
  }
  // Each %, _ or backslash in the term is escaped with a backslash so that it matches literally,
  // and the term is wrapped in % for a contains match. For example, 10%_a becomes %10\%\_a%.
  if (q.search) {
    std::string pattern = "%";
    for (char ch : *q.search) {
      if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
      pattern += ch;
    }
    w.sql += " AND o.search_folded LIKE ? ESCAPE '\\'";
    w.values.push_back(pattern + "%");
  }
  if (q.approval) {
    w.sql += " AND o.approval_status = ?";
    w.values.push_back(*q.approval);
  }
  return w;
}

// Binds the values to parameters 1, 2, 3 and so on, in the order where() produced them.
void bindValues(db::Statement& st, const std::vector<std::string>& values) {
  int i = 0;
  for (const auto& v : values) st.bind(++i, v);
}

}  // namespace

std::optional<Obligation> findObligation(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + obligationColumns().list() + kObligationFrom + " WHERE o.id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return obligationColumns().read(*st);
}

// The INSERT makes sure a counter row exists for the company and kind, starting at 0, and does
// nothing if one is already there. The UPDATE then raises it, and RETURNING yields the new number.
// A company's first receivable therefore gets 1 and the folio CXC-00001. Every kind other than
// receivable takes the CXP prefix. %05lld pads to at least five digits without cutting longer
// numbers: 123456 gives CXC-123456.
std::string nextFolio(db::Connection& conn, const std::string& companyId, const std::string& kind) {
  conn.cached("INSERT INTO finance_counters (company_id, kind, last_number) VALUES (?, ?, 0) ON CONFLICT DO NOTHING")
      ->bindAll(companyId, kind)
      .run();
  auto st = conn.cached(
      "UPDATE finance_counters SET last_number = last_number + 1 WHERE company_id = ? AND kind = ? "
      "RETURNING last_number");
  st->bindAll(companyId, kind);
  st->step();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s-%05lld", kind == "receivable" ? "CXC" : "CXP",
                static_cast<long long>(st->int64(0)));
  return buf;
}

// payment_rows, cancelled_reason, the approved_* columns, approval_comment and version are not in
// the column list, so a new row gets whatever the table defines for them. created_at and
// updated_at both take now.
void insertObligation(db::Connection& conn, const Obligation& o, int64_t now) {
  conn.cached(
          "INSERT INTO finance_obligations (id, company_id, kind, folio, company_contact_id, supplier_id, project_id, "
          "quote_id, concept, search_folded, amount, currency, due_on, invoice_reference, notes, status, paid_amount, "
          "pending_amount, balance, requires_approval, approval_status, created_by, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      ->bindAll(o.id, o.companyId, o.kind, o.folio, o.contactId, o.supplierId, o.projectId, o.quoteId, o.conceptText,
                o.searchFolded, o.amount, o.currency, o.dueOn, o.invoiceReference, o.notes, o.status, o.paidAmount,
                o.pendingAmount, o.balance, o.requiresApproval, o.approvalStatus, o.createdBy, now, now)
      .run();
}

// company_id, kind, folio, supplier_id, quote_id and the created_* columns are not in the SET
// list, so they keep their inserted values. version is raised in SQL and is not taken from o.
void updateObligation(db::Connection& conn, const Obligation& o, int64_t now) {
  conn.cached(
          "UPDATE finance_obligations SET company_contact_id = ?, project_id = ?, concept = ?, search_folded = ?, "
          "amount = ?, currency = ?, due_on = ?, invoice_reference = ?, notes = ?, status = ?, paid_amount = ?, "
          "pending_amount = ?, balance = ?, payment_rows = ?, cancelled_reason = ?, requires_approval = ?, "
          "approval_status = ?, approved_at = ?, approved_by = ?, approval_comment = ?, updated_at = ?, "
          "version = version + 1 WHERE id = ?")
      ->bindAll(o.contactId, o.projectId, o.conceptText, o.searchFolded, o.amount, o.currency, o.dueOn, o.invoiceReference,
                o.notes, o.status, o.paidAmount, o.pendingAmount, o.balance, o.paymentRows, o.cancelledReason,
                o.requiresApproval, o.approvalStatus, o.approvedAt, o.approvedBy, o.approvalComment, now, o.id)
      .run();
}

// Removes the row itself rather than marking it deleted.
void deleteObligation(db::Connection& conn, const std::string& id) {
  conn.cached("DELETE FROM finance_obligations WHERE id = ?")->bind(1, id).run();
}

std::vector<Obligation> list(db::Connection& conn, const ListQuery& q) {
  // An empty company list returns no rows without querying the database.
  if (q.companies.empty()) return {};
  const auto w = where(q);
  const std::string order = " ORDER BY o.due_on, o.folio, o.id";
  // The page's ids first, then their columns: the counterpart's name is looked up for the page's
  // rows only, not for every row the sort goes through.
  std::string sql = "SELECT " + obligationColumns().list() + kObligationFrom;
  // With a limit, the filter, the order and LIMIT/OFFSET run in a subquery over
  // finance_obligations alone. The outer query repeats the ORDER BY because IN does not carry the
  // subquery's order. Only the subquery holds placeholders, so w.values binds the same way in both
  // branches. Folio and id break ties on due_on, so consecutive pages neither overlap nor skip
  // rows. With limit 0, the filter applies directly to the joined query and every row is returned.
  if (q.limit > 0)
    sql += " WHERE o.id IN (SELECT o.id FROM finance_obligations o" + w.sql + order + " LIMIT " + std::to_string(q.limit) +
           " OFFSET " + std::to_string(q.offset) + ")" + order;
  else sql += w.sql + order;
  auto st = conn.prepare(sql);
  bindValues(st, w.values);
  std::vector<Obligation> out;
  while (st.step()) out.push_back(obligationColumns().read(st));
  return out;
}

// Counts every row of the filter, ignoring offset and limit. It needs no joins because where()
// refers only to columns of o.
int64_t count(db::Connection& conn, const ListQuery& q) {
  if (q.companies.empty()) return 0;
  const auto w = where(q);
  auto st = conn.prepare("SELECT COUNT(*) FROM finance_obligations o" + w.sql);
  bindValues(st, w.values);
  st.step();
  return st.int64(0);
}

// Adds the open statuses on top of the filter, so paid or cancelled rows never contribute, even
// when q.statuses asks for them. The rows are not paged.
std::vector<std::pair<std::string, std::string>> openBalances(db::Connection& conn, const ListQuery& q) {
  if (q.companies.empty()) return {};
  const auto w = where(q);
  auto st = conn.prepare("SELECT o.currency, o.balance FROM finance_obligations o" + w.sql +
                         " AND o.status IN ('open', 'partially_paid')");
  bindValues(st, w.values);
  std::vector<std::pair<std::string, std::string>> out;
  while (st.step()) out.emplace_back(st.text(0), st.text(1));
  return out;
}

// Returns nothing when the contact is unknown, deleted or merged. Unlike contactsOf in the seed,
// it does not require the contact to be active.
std::optional<std::string> contactCompany(db::Connection& conn, const std::string& id) {
  return single(conn,
                "SELECT company_id FROM crm_company_contacts WHERE id = ? AND deleted_at IS NULL AND "
                "merged_into_id IS NULL",
                id);
}

std::optional<std::string> projectCompany(db::Connection& conn, const std::string& id) {
  return single(conn, "SELECT company_id FROM projects WHERE id = ? AND deleted_at IS NULL", id);
}

std::optional<std::string> documentCompany(db::Connection& conn, const std::string& id) {
  return single(conn, "SELECT company_id FROM documents WHERE id = ? AND deleted_at IS NULL", id);
}

// Finds only an accepted quote that is not deleted. The contact, total and currency come from the
// quote's current version, not from the quote row. The columns fill AcceptedQuote in its
// declaration order, so the SELECT list must keep that order: id, companyId, number, contactId,
// total, currency, title, projectId.
std::optional<AcceptedQuote> acceptedQuote(db::Connection& conn, const std::string& id) {
  auto st = conn.cached(
      "SELECT q.id, q.company_id, q.number, v.company_contact_id, v.total, v.currency, q.title, q.project_id "
      "FROM quotes q JOIN quote_versions v ON v.id = q.current_version_id "
      "WHERE q.id = ? AND q.status = 'accepted' AND q.deleted_at IS NULL");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return AcceptedQuote{st->text(0), st->text(1), st->text(2), st->text(3),
                       st->text(4), st->text(5), st->text(6), st->optionalText(7)};
}

// Only receivables are counted, so a payable linked to the same quote adds nothing to what is
// committed.
std::vector<std::string> committedOnQuote(db::Connection& conn, const std::string& quoteId) {
  auto st = conn.cached(
      "SELECT amount FROM finance_obligations WHERE quote_id = ? AND kind = 'receivable' AND status <> 'cancelled'");
  st->bind(1, quoteId);
  std::vector<std::string> out;
  while (st->step()) out.push_back(st->text(0));
  return out;
}

}  // namespace tesela::modules::finance::store
