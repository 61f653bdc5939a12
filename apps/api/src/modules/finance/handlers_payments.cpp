/*
 * Implements the HTTP operations on payments and on a payable's approval stage. Each payment
 * change runs in the same order: loadPayment checks the company and permissions; state checks come
 * next; the version is checked; the store is written; settle then recomputes the owning
 * obligation, writes an audit entry and answers with the re-read payment. recordPayment and
 * payableApproval work on the obligation itself and end with refigure, so its figures follow every
 * change.
 */
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "core/decimal.h"
#include "core/timezone.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/finance/handlers.h"
#include "modules/finance/rules.h"
#include "modules/finance/texts.h"
#include "modules/finance/wire.h"

namespace tesela::modules::finance::handlers {

using http::Context;

namespace {

// Follows the same rules as loadForWrite: another company or no read permission gives 404, and the
// write permission is checked after that.
store::Payment loadPayment(App& app, const Context& ctx, const char* permission) {
  auto p = store::findPayment(app.db.connection(), ctx.params.at("id"));
  if (!p || p->companyId != ctx.company()) http::failNotFound();
  http::requirePermission(ctx, p->companyId, kRead, http::Refusal::NotFound);
  http::requirePermission(ctx, p->companyId, permission);
  return *p;
}

void checkPaymentVersion(const store::Payment& p, int64_t sent) {
  http::checkVersion(sent, p.version, [&] { return nlohmann::json::parse(wire::paymentJson(p)); });
}

// The payment's obligation gets its figures again, then the payment is answered.
void settle(App& app, Context& ctx, const store::Payment& p, const std::string& action) {
  auto& conn = app.db.connection();
  // The payment's obligation is expected to exist. Its figures are recomputed because the
  // payment's state has just changed.
  auto o = *store::findObligation(conn, p.obligationId);
  refigure(conn, o, ctx.now);
  http::audit(conn, ctx, "finance.payment." + action, p.companyId, p.id);
  ctx.replyJson(200, wire::paymentJson(*store::findPayment(conn, p.id)));
}

}  // namespace

void recordPayment(App& app, Context& ctx, const std::string& kind) {
  auto& conn = app.db.connection();
  auto o = loadForWrite(app, ctx, ctx.params.at("id"), kind, kCreate);
  const auto in = wire::readPayment(ctx);
  if (o.status == "cancelled") http::fail(texts::kCancelled);
  if (in.currency != o.currency) http::fail(texts::kCurrencyMismatch);
  if (in.receiptDocumentId && store::documentCompany(conn, *in.receiptDocumentId) != o.companyId)
    http::failValidation({{"receiptDocumentId", texts::kDocumentUnknown}});
  if (o.status == "paid") http::fail(texts::kAlreadyPaid);
  // Current figures are taken from the stored obligation, so they must parse.
  const Figures current{.paid = *decimal::parseMoney(o.paidAmount), .pending = *decimal::parseMoney(o.pendingAmount),
                        .balance = *decimal::parseMoney(o.balance), .status = o.status};
  // For payables, pending payments also reserve the balance. A payable with balance 1,000.00 and
  // 300.00 pending accepts at most 700.00.
  if (in.amountCents > available(kind, current)) http::fail(texts::kExceedsBalance);
  // The new payment's authorization is not_required unless it is a payable that requires approval.
  // In that case it is authorized when the payable is already authorized or the recorder may
  // approve, and pending otherwise.
  const store::Payment p{
      .id = crypto::uuid(), .companyId = o.companyId, .obligationId = o.id, .amount = decimal::formatMoney(in.amountCents),
      .currency = in.currency, .paidOn = in.paidOn, .method = in.method, .reference = in.reference, .notes = in.notes,
      .receiptDocumentId = in.receiptDocumentId,
      .authorization = recordedAuthorization(kind, o.requiresApproval, o.approvalStatus,
                                             http::holds(*ctx.principal, o.companyId, kApprove)),
      .createdBy = ctx.userId()};
  store::insertPayment(conn, p, ctx.now);
  // The payment is inserted before refigure, so the new row is counted.
  refigure(conn, o, ctx.now);
  http::audit(conn, ctx, "finance.payment.record", o.companyId, p.id);
  ctx.replyJson(201, "{\"payment\":" + wire::paymentJson(*store::findPayment(conn, p.id)) + "}");
}

void payableApproval(App& app, Context& ctx, const std::string& action) {
  auto& conn = app.db.connection();
  // Authorizing needs the approve permission, while requesting and withdrawing need only update.
  auto o = loadForWrite(app, ctx, ctx.params.at("id"), "payable", action == "authorize" ? kApprove : kUpdate);
  const auto cmd = wire::readCommand(ctx, "comment", 1000, 0, "");
  http::checkVersion(cmd.version, o.version, [&] {
    return nlohmann::json::parse(wire::obligationJson(o, tz::localDate(ctx.now), false, nullptr));
  });
  if (!o.requiresApproval) http::fail(texts::kApprovalNotRequired);
  if (o.status == "cancelled" || o.status == "paid") http::fail(o.status == "paid" ? texts::kAlreadyPaid : texts::kCancelled);
  // An obligation with no approval stage is treated as scheduled.
  const auto from = o.approvalStatus.value_or("scheduled");
  const auto to = approvalTransition(from, action);
  if (!to) http::fail(texts::kApprovalStage);
  // Revoking an authorisation is the director's, like giving it.
  if (from == "authorized") http::requirePermission(ctx, o.companyId, kApprove);
  o.approvalStatus = *to;
  o.approvalComment = cmd.text;
  // The approver and time are set on authorize and cleared on every other transition. Existing
  // payments keep their own authorization state.
  if (*to == "authorized") o.approvedAt = ctx.now, o.approvedBy = ctx.userId();
  else o.approvedAt.reset(), o.approvedBy.reset();
  // Payments are unchanged here; refigure stores the new approval fields and raises the version.
  refigure(conn, o, ctx.now);
  http::audit(conn, ctx, "finance.payable." + action, o.companyId, o.id);
  replyObligation(app, ctx, 200, o.id);
}

void listPayments(App& app, Context& ctx) {
  const auto f = wire::readPaymentFilter(ctx);
  // Pages are 1-based here as well, so the offset is (page - 1) × page size.
  const store::PaymentQuery q{.companies = http::requireScope(ctx, kRead), .pendingOnly = f.pendingOnly,
                              .paidFrom = f.paidFrom, .paidTo = f.paidTo, .offset = (f.page - 1) * f.pageSize,
                              .limit = f.pageSize};
  auto& conn = app.db.connection();
  ctx.replyJson(200, wire::paymentPage(store::listPayments(conn, q), f, store::countPayments(conn, q)));
}

void voidPayment(App& app, Context& ctx) {
  const auto p = loadPayment(app, ctx, kUpdate);
  const auto cmd = wire::readCommand(ctx, "reason", 500, 3, texts::kReasonShort);
  // An already voided payment is refused before its version is checked.
  if (p.voided) http::fail(texts::kAlreadyVoided);
  checkPaymentVersion(p, cmd.version);
  store::voidPayment(app.db.connection(), p.id, *cmd.text, ctx.now);
  settle(app, ctx, p, "void");
}

void authorizePayment(App& app, Context& ctx) {
  const auto p = loadPayment(app, ctx, kApprove);
  const auto cmd = wire::readCommand(ctx, "comment", 1000, 0, "");
  if (p.voided) http::fail(texts::kAlreadyVoided);
  if (p.authorization != "pending") http::fail(texts::kNotPending);
  checkPaymentVersion(p, cmd.version);
  // Only pending, non-voided payments can be decided. The comment is optional here.
  store::decidePayment(app.db.connection(), p.id, "authorized", ctx.userId(), cmd.text, ctx.now);
  settle(app, ctx, p, "authorize");
}

void rejectPayment(App& app, Context& ctx) {
  const auto p = loadPayment(app, ctx, kApprove);
  // Rejecting needs a comment. A rejected payment is then counted as neither paid nor pending.
  const auto cmd = wire::readCommand(ctx, "comment", 1000, 1, texts::kRejectMissing);
  if (p.voided) http::fail(texts::kAlreadyVoided);
  if (p.authorization != "pending") http::fail(texts::kNotPending);
  checkPaymentVersion(p, cmd.version);
  store::decidePayment(app.db.connection(), p.id, "rejected", ctx.userId(), cmd.text, ctx.now);
  settle(app, ctx, p, "reject");
}

void attachReceipt(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto p = loadPayment(app, ctx, kUpdate);
  const auto in = wire::readReceipt(ctx);
  if (p.voided) http::fail(texts::kAlreadyVoided);
  // A receipt can be attached only once, and the document must belong to the payment's company.
  if (p.receiptDocumentId) http::fail(texts::kReceiptSet);
  checkPaymentVersion(p, in.version);
  if (store::documentCompany(conn, in.documentId) != p.companyId)
    http::failValidation({{"receiptDocumentId", texts::kDocumentUnknown}});
  store::setReceipt(conn, p.id, in.documentId, ctx.now);
  settle(app, ctx, p, "receipt");
}

}  // namespace tesela::modules::finance::handlers
