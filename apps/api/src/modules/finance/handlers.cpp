/*
 * Implements the HTTP operations on receivable and payable obligations. Each write follows the
 * same path: loadForWrite checks that the record exists, matches the kind and company and that the
 * caller has the permissions; checkVersion compares the client's version; the input is validated
 * and merged; refigure recomputes the derived figures from the payments and stores the record; an
 * audit entry is written; replyObligation re-reads the record and answers. Lists and exports turn
 * the request filter and the caller's companies into one store::ListQuery.
 */
#include "modules/finance/handlers.h"

#include <map>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "core/decimal.h"
#include "core/timezone.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/crm/module.h"
#include "modules/finance/rules.h"
#include "modules/finance/texts.h"
#include "modules/finance/wire.h"

namespace tesela::modules::finance::handlers {

using http::Context;

namespace {

// The local calendar date of the request time, used for overdue flags and for filtering.
std::string today(const Context& ctx) { return tz::localDate(ctx.now); }

// Whether the caller holds projects:read in that company. The result is passed to the obligation
// JSON builder.
bool seesProjects(const Context& ctx, const std::string& companyId) {
  return http::holds(*ctx.principal, companyId, "projects:read");
}

store::ListQuery query(const Context& ctx, const std::string& kind, const wire::ListFilter& f,
                       std::vector<std::string> companies) {
  // Pages are 1-based. For example, page 3 with 20 per page gives offset 40.
  return {.kind = kind, .companies = std::move(companies), .statuses = f.statuses, .overdue = f.overdue,
          .today = today(ctx), .search = f.search, .approval = f.approval,
          .offset = (f.page - 1) * f.pageSize, .limit = f.pageSize};
}

// References of the body that must belong to the company.
void checkReferences(db::Connection& conn, const std::string& company, const wire::ObligationInput& in) {
  // Every bad reference is collected before failing, so one validation error reports all offending
  // fields together.
  std::vector<http::Issue> issues;
  if (in.contactId.value && store::contactCompany(conn, *in.contactId.value) != company)
    issues.push_back({"companyContactId", texts::kContactUnknown});
  if (in.projectId.value && store::projectCompany(conn, *in.projectId.value) != company)
    issues.push_back({"projectId", texts::kProjectUnknown});
  // The supplier catalogue is not kept yet: no supplier can be named.
  if (in.supplierId.value) issues.push_back({"supplierId", texts::kSupplierUnknown});
  if (in.quoteId.value) {
    const auto q = store::acceptedQuote(conn, *in.quoteId.value);
    if (!q || q->companyId != company) issues.push_back({"quoteId", texts::kQuoteUnknown});
  }
  if (!issues.empty()) http::failValidation(issues);
}

// Search text built from the folio and the concept. It is refreshed on each insert and refigure,
// so a concept edit is searchable.
std::string folded(const store::Obligation& o) { return crm::foldName(o.folio + " " + o.conceptText); }

}  // namespace

// A missing record, a different kind or another company than the request's all give 404. Read
// permission is checked with a NotFound refusal, so a caller without it sees the same 404 as for a
// missing record. The write permission is checked after that.
store::Obligation loadForWrite(App& app, const Context& ctx, const std::string& id, const std::string& kind,
                               const char* permission) {
  auto o = store::findObligation(app.db.connection(), id);
  if (!o || o->kind != kind || o->companyId != ctx.company()) http::failNotFound();
  http::requirePermission(ctx, o->companyId, kRead, http::Refusal::NotFound);
  http::requirePermission(ctx, o->companyId, permission);
  return *o;
}

void refigure(db::Connection& conn, store::Obligation& o, int64_t now) {
  const auto payments = store::paymentsOf(conn, o.id);
  std::vector<PaymentFigure> figures;
  for (const auto& p : payments)
    figures.push_back({decimal::parseMoney(p.amount).value_or(0), p.voided, p.authorization});
  // A payment amount that fails to parse counts as zero, but the obligation's own amount must
  // parse. The cancelled flag is passed in because derive would otherwise work the status out from
  // the payments alone.
  const auto f = derive(*decimal::parseMoney(o.amount), figures, o.status == "cancelled");
  o.status = f.status;
  o.paidAmount = decimal::formatMoney(f.paid);
  o.pendingAmount = decimal::formatMoney(f.pending);
  o.balance = decimal::formatMoney(f.balance);
  // Counts every payment row, voided ones included. The currency lock and the delete refusal rely
  // on this count. Example: one authorized, one pending and one voided payment give 3.
  o.paymentRows = static_cast<int64_t>(payments.size());
  o.searchFolded = folded(o);
  store::updateObligation(conn, o, now);
}

void replyObligation(App& app, Context& ctx, int status, const std::string& id) {
  auto& conn = app.db.connection();
  // Re-reads the stored row after a write, so the reply carries the new version. Callers pass only
  // ids that exist.
  const auto o = *store::findObligation(conn, id);
  const auto payments = store::paymentsOf(conn, id);
  ctx.replyJson(status, wire::obligationJson(o, today(ctx), seesProjects(ctx, o.companyId), &payments));
}

void listObligations(App& app, Context& ctx, const std::string& kind) {
  const auto f = wire::readFilter(ctx, kind, true);
  const auto companies = http::requireScope(ctx, kRead);
  auto& conn = app.db.connection();
  const auto q = query(ctx, kind, f, companies);
  std::map<std::string, int64_t> sums;
  // Open balances are summed per currency, and an overflow fails the whole request. Example: MXN
  // rows of 100.00 and 50.50 give MXN 150.50.
  for (const auto& [currency, balance] : store::openBalances(conn, q)) {
    const auto sum = decimal::add(sums[currency], decimal::parseMoney(balance).value_or(0));
    if (!sum) http::fail(texts::kTooLarge);
    sums[currency] = *sum;
  }
  std::map<std::string, std::string> outstanding;
  for (const auto& [currency, cents] : sums) outstanding[currency] = decimal::formatMoney(cents);
  ctx.replyJson(200, wire::obligationPage(store::list(conn, q), f, store::count(conn, q), outstanding, today(ctx),
                                          http::holding(ctx, companies, "projects:read")));
}

void exportObligations(App& app, Context& ctx, const std::string& kind) {
  const auto f = wire::readFilter(ctx, kind, false);
  auto q = query(ctx, kind, f, http::requireScope(ctx, kExport));
  // Clears the paging the filter set before listing.
  q.offset = 0, q.limit = 0;
  ctx.replyFile("text/csv; charset=utf-8", kind == "payable" ? "cuentas-por-pagar.csv" : "cuentas-por-cobrar.csv",
                wire::csv(store::list(app.db.connection(), q), today(ctx)));
}

void getObligation(App& app, Context& ctx, const std::string& kind) {
  const auto o = store::findObligation(app.db.connection(), ctx.params.at("id"));
  if (!o || o->kind != kind) http::failNotFound();
  // Unlike writes, a read does not compare the record with the request's company. Read permission
  // in the record's own company is enough.
  http::requirePermission(ctx, o->companyId, kRead, http::Refusal::NotFound);
  replyObligation(app, ctx, 200, o->id);
}

void suggestion(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto id = http::queryText(ctx, "quoteId", 36);
  const auto q = id ? store::acceptedQuote(conn, *id) : std::nullopt;
  if (!q || q->companyId != ctx.company()) http::failNotFound();
  int64_t committed = 0;
  // Amounts already committed on the quote are summed, and any that fail to parse count as zero.
  for (const auto& a : store::committedOnQuote(conn, q->id)) committed += decimal::parseMoney(a).value_or(0);
  const int64_t total = decimal::parseMoney(q->total).value_or(0);
  // The suggested amount is what is left of the quote, never below zero. A total of 10,000.00 with
  // 7,500.00 committed suggests 2,500.00. With 12,000.00 committed it suggests 0.00.
  ctx.reply(200, {{"contactId", q->contactId},
                  {"projectId", q->projectId ? nlohmann::json(*q->projectId) : nlohmann::json(nullptr)},
                  {"suggestedConcept", q->title},
                  {"suggestedAmount", decimal::formatMoney(total > committed ? total - committed : 0)},
                  {"currency", q->currency},
                  {"quoteFolio", q->number},
                  {"quotedTotal", decimal::formatMoney(total)},
                  {"alreadyCommitted", decimal::formatMoney(committed)}});
}

void createObligation(App& app, Context& ctx, const std::string& kind) {
  auto& conn = app.db.connection();
  const auto in = wire::readObligation(ctx, kind, true);
  const auto& company = ctx.company();
  // A payable must name a contact or a supplier.
  if (kind == "payable" && !in.contactId.value && !in.supplierId.value)
    http::failValidation({{"companyContactId", texts::kContactMissing}});
  checkReferences(conn, company, in);
  // Creating a payable that skips approval needs the approve permission.
  if (kind == "payable" && !in.requiresApproval.value) http::requirePermission(ctx, company, kApprove);
  // A new obligation starts with nothing paid or pending and a balance equal to its amount. Only
  // payables can require approval, and they start in the scheduled approval stage. The folio is
  // the next one for this company and kind.
  store::Obligation o{.id = crypto::uuid(), .companyId = company, .kind = kind,
                      .folio = store::nextFolio(conn, company, kind), .contactId = in.contactId.value,
                      .projectId = in.projectId.value, .quoteId = in.quoteId.value, .conceptText = in.conceptText.value,
                      .amount = decimal::formatMoney(in.amountCents.value), .currency = in.currency.value,
                      .dueOn = in.dueOn.value, .invoiceReference = in.invoiceReference.value, .notes = in.notes.value,
                      .status = "open", .paidAmount = "0.00", .pendingAmount = "0.00",
                      .balance = decimal::formatMoney(in.amountCents.value),
                      .requiresApproval = kind == "payable" && in.requiresApproval.value,
                      .approvalStatus = kind == "payable" ? std::optional<std::string>("scheduled") : std::nullopt,
                      .createdBy = ctx.userId()};
  o.searchFolded = folded(o);
  store::insertObligation(conn, o, ctx.now);
  http::audit(conn, ctx, "finance." + kind + ".create", company, o.id);
  replyObligation(app, ctx, 201, o.id);
}

void updateObligation(App& app, Context& ctx, const std::string& kind) {
  auto& conn = app.db.connection();
  auto o = loadForWrite(app, ctx, ctx.params.at("id"), kind, kUpdate);
  const auto in = wire::readObligation(ctx, kind, false);
  // The version is checked before any other rule. The callback supplies the current record as
  // JSON.
  http::checkVersion(in.version, o.version, [&] {
    return nlohmann::json::parse(wire::obligationJson(o, today(ctx), seesProjects(ctx, o.companyId), nullptr));
  });
  if (o.status == "cancelled") http::fail(texts::kCancelled);
  checkReferences(conn, o.companyId, in);
  // Only fields the body sent are changed; every other field keeps its stored value.
  if (in.contactId.sent) o.contactId = in.contactId.value;
  if (in.projectId.sent) o.projectId = in.projectId.value;
  if (in.invoiceReference.sent) o.invoiceReference = in.invoiceReference.value;
  if (in.notes.sent) o.notes = in.notes.value;
  if (in.conceptText.sent) o.conceptText = in.conceptText.value;
  if (in.dueOn.sent) o.dueOn = in.dueOn.value;
  // After merging, both kinds need a contact.
  if (!o.contactId) http::failValidation({{"companyContactId", texts::kContactMissing}});
  if (in.currency.sent && in.currency.value != o.currency) {
    // Currency can change only while the obligation has no payment rows, voided ones included.
    if (o.paymentRows > 0) http::fail(texts::kCurrencyLocked);
    o.currency = in.currency.value;
  }
  if (in.requiresApproval.sent && in.requiresApproval.value != o.requiresApproval) {
    // Turning approval on or off needs the approve permission.
    http::requirePermission(ctx, o.companyId, kApprove);
    o.requiresApproval = in.requiresApproval.value;
  }
  if (in.amountCents.sent) {
    // The amount may not drop below what is paid plus what is pending. With 300.00 paid and 200.00
    // pending, any new amount must be at least 500.00. If it equals what is paid, refigure marks
    // the obligation paid.
    const auto committed = *decimal::parseMoney(o.paidAmount) + *decimal::parseMoney(o.pendingAmount);
    if (in.amountCents.value < committed) http::fail(texts::kAmountBelowPaid);
    o.amount = decimal::formatMoney(in.amountCents.value);
  }
  refigure(conn, o, ctx.now);
  http::audit(conn, ctx, "finance." + kind + ".update", o.companyId, o.id);
  replyObligation(app, ctx, 200, o.id);
}

void cancelObligation(App& app, Context& ctx, const std::string& kind) {
  auto& conn = app.db.connection();
  auto o = loadForWrite(app, ctx, ctx.params.at("id"), kind, kApprove);
  const auto cmd = wire::readCommand(ctx, "reason", 500, 3, texts::kReasonShort);
  http::checkVersion(cmd.version, o.version, [&] {
    return nlohmann::json::parse(wire::obligationJson(o, today(ctx), seesProjects(ctx, o.companyId), nullptr));
  });
  if (o.status != "open" && o.status != "partially_paid") http::fail(texts::kNotOpen);
  // The status is set before refigure, because refigure keeps "cancelled" only when it finds that
  // status already on the record.
  o.status = "cancelled";
  o.cancelledReason = cmd.text;
  refigure(conn, o, ctx.now);
  http::audit(conn, ctx, "finance." + kind + ".cancel", o.companyId, o.id);
  replyObligation(app, ctx, 200, o.id);
}

void deleteObligation(App& app, Context& ctx, const std::string& kind) {
  auto& conn = app.db.connection();
  const auto o = loadForWrite(app, ctx, ctx.params.at("id"), kind, kUpdate);
  // The version comes from versionParam, not from a request body.
  http::checkVersion(http::versionParam(ctx), o.version, [&] {
    return nlohmann::json::parse(wire::obligationJson(o, today(ctx), seesProjects(ctx, o.companyId), nullptr));
  });
  // Any payment row, even a voided one, blocks deletion.
  if (o.paymentRows > 0) http::fail(texts::kHasPayments);
  store::deleteObligation(conn, o.id);
  http::audit(conn, ctx, "finance." + kind + ".delete", o.companyId, o.id);
  ctx.noContent();
}

}  // namespace tesela::modules::finance::handlers
