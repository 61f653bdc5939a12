/*
 * Runs the SQL for payments: reading one payment, the payments of an obligation and filtered pages
 * of all payments, plus the writes that insert, void, decide and attach a receipt. Reads join each
 * payment to its obligation for the kind, folio and concept, to its receipt document for the
 * title, and to the creating user for the name. The page and its count share paymentWhere, which
 * leaves voided payments out, while findPayment and paymentsOf also return voided ones. Each
 * update raises the version and sets updated_at; the insert sets created_at and updated_at to now.
 */
#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/finance/store.h"

namespace tesela::modules::finance::store {
namespace {

// Built once. The o, d and cu aliases refer to the joins in kPaymentFrom, so the two must change
// together.
const db::Columns<Payment>& paymentColumns() {
  static const auto columns = db::Columns<Payment>()
                                  .add("p.id", &Payment::id)
                                  .add("p.company_id", &Payment::companyId)
                                  .add("p.obligation_id", &Payment::obligationId)
                                  .add("o.kind", &Payment::kind)
                                  .add("o.folio", &Payment::folio)
                                  .add("o.concept", &Payment::conceptText)
                                  .add("p.amount", &Payment::amount)
                                  .add("p.currency", &Payment::currency)
                                  .add("p.paid_on", &Payment::paidOn)
                                  .add("p.method", &Payment::method)
                                  .add("p.reference", &Payment::reference)
                                  .add("p.notes", &Payment::notes)
                                  .add("p.receipt_document_id", &Payment::receiptDocumentId)
                                  .add("d.title", &Payment::receiptTitle)
                                  .add("p.voided", &Payment::voided)
                                  .add("p.void_reason", &Payment::voidReason)
                                  .add("p.authorization_status", &Payment::authorization)
                                  .add("p.authorization_comment", &Payment::authorizationComment)
                                  .add("cu.display_name", &Payment::createdByName)
                                  .add("p.created_by", &Payment::createdBy)
                                  .add("p.created_at", &Payment::createdAt)
                                  .add("p.version", &Payment::version);
  return columns;
}

// The obligation join is inner, so a payment is read only together with its obligation. The
// receipt document and the creating user are left joins, so a missing one does not drop the
// payment.
const char* kPaymentFrom =
    " FROM finance_payments p JOIN finance_obligations o ON o.id = p.obligation_id "
    "LEFT JOIN documents d ON d.id = p.receipt_document_id LEFT JOIN users cu ON cu.id = p.created_by";

// Steps the statement to its end and maps each row through paymentColumns, so the statement must
// select paymentColumns().list().
std::vector<Payment> readAll(db::Statement& st) {
  std::vector<Payment> out;
  while (st.step()) out.push_back(paymentColumns().read(st));
  return out;
}

// Replaces values with the companies, then appends paidFrom and paidTo in the order of their
// placeholders. Voided payments are always excluded. The date bounds are inclusive and compared as
// text, so setting paidFrom and paidTo to the same date selects that day only. pendingOnly is
// written as a literal and binds nothing.
std::string paymentWhere(const PaymentQuery& q, std::vector<std::string>& values) {
  std::string sql = " WHERE p.company_id IN (" + http::placeholders(q.companies.size()) + ") AND p.voided = 0";
  values = q.companies;
  if (q.pendingOnly) sql += " AND p.authorization_status = 'pending'";
  if (q.paidFrom) sql += " AND p.paid_on >= ?", values.push_back(*q.paidFrom);
  if (q.paidTo) sql += " AND p.paid_on <= ?", values.push_back(*q.paidTo);
  return sql;
}

}  // namespace

std::optional<Payment> findPayment(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + paymentColumns().list() + kPaymentFrom + " WHERE p.id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return paymentColumns().read(*st);
}

// Includes voided payments, ordered by paid date with the oldest first; created_at and id break
// ties, so the order is stable.
std::vector<Payment> paymentsOf(db::Connection& conn, const std::string& obligationId) {
  auto st = conn.cached("SELECT " + paymentColumns().list() + kPaymentFrom +
                        " WHERE p.obligation_id = ? ORDER BY p.paid_on, p.created_at, p.id");
  st->bind(1, obligationId);
  return readAll(*st);
}

// voided, void_reason and the authorized_* columns are left to the table's defaults, and the
// authorization text is stored as given.
void insertPayment(db::Connection& conn, const Payment& p, int64_t now) {
  conn.cached(
          "INSERT INTO finance_payments (id, company_id, obligation_id, amount, currency, paid_on, method, reference, "
          "notes, receipt_document_id, authorization_status, created_by, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      ->bindAll(p.id, p.companyId, p.obligationId, p.amount, p.currency, p.paidOn, p.method, p.reference, p.notes,
                p.receiptDocumentId, p.authorization, p.createdBy, now, now)
      .run();
}

// Only marks the row: the amount and authorization stay, and the obligation's figures are not
// recomputed here.
void voidPayment(db::Connection& conn, const std::string& id, const std::string& reason, int64_t now) {
  conn.cached("UPDATE finance_payments SET voided = 1, void_reason = ?, updated_at = ?, version = version + 1 "
              "WHERE id = ?")
      ->bindAll(reason, now, id)
      .run();
}

// Writes whatever status it is given, together with who decided and when; this function does not
// check whether the decision is allowed.
void decidePayment(db::Connection& conn, const std::string& id, const std::string& status, const std::string& userId,
                   const std::optional<std::string>& comment, int64_t now) {
  conn.cached("UPDATE finance_payments SET authorization_status = ?, authorized_by = ?, authorized_at = ?, "
              "authorization_comment = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      ->bindAll(status, userId, now, comment, now, id)
      .run();
}

// Replaces any earlier receipt document on the payment.
void setReceipt(db::Connection& conn, const std::string& id, const std::string& documentId, int64_t now) {
  conn.cached("UPDATE finance_payments SET receipt_document_id = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      ->bindAll(documentId, now, id)
      .run();
}

// Returns the newest paid date first. The limit is always written into LIMIT, so unlike list, a
// limit of 0 is not read as every row.
std::vector<Payment> listPayments(db::Connection& conn, const PaymentQuery& q) {
  if (q.companies.empty()) return {};
  std::vector<std::string> values;
  const auto w = paymentWhere(q, values);
  auto st = conn.prepare("SELECT " + paymentColumns().list() + kPaymentFrom + w +
                         " ORDER BY p.paid_on DESC, p.created_at DESC, p.id LIMIT " + std::to_string(q.limit) +
                         " OFFSET " + std::to_string(q.offset));
  int i = 0;
  for (const auto& v : values) st.bind(++i, v);
  return readAll(st);
}

// Counts the same filtered rows as listPayments, without paging. No join is needed because
// paymentWhere refers only to columns of p.
int64_t countPayments(db::Connection& conn, const PaymentQuery& q) {
  if (q.companies.empty()) return 0;
  std::vector<std::string> values;
  const auto w = paymentWhere(q, values);
  auto st = conn.prepare("SELECT COUNT(*) FROM finance_payments p" + w);
  int i = 0;
  for (const auto& v : values) st.bind(++i, v);
  st.step();
  return st.int64(0);
}

}  // namespace tesela::modules::finance::store
