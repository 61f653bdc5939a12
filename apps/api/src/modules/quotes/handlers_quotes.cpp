/*
 * Serves the HTTP operations on quotes of the request's company: listing, reading, creating,
 * saving a draft, trashing, duplicating, printing a PDF preview and listing issuers. Create and
 * save both pass the sent content through compose, which first checks every reference with
 * checkReferences, then settles tax rates and costs, runs the shared calculation and builds a
 * store::Version whose amounts come from the server. fresh wraps such a version in a new draft
 * quote with the company's next number. Each write is audited and answered by re-reading the
 * stored quote through reply. Save and trash check the sent version before the draft status.
 */
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "core/app.h"
#include "core/crypto.h"
#include "core/decimal.h"
#include "core/timezone.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/quotes/handlers.h"
#include "modules/quotes/pdf.h"
#include "modules/quotes/store.h"
#include "modules/quotes/texts.h"
#include "modules/quotes/wire.h"

namespace tesela::modules::quotes::handlers {

using http::Context;

namespace {

// The three permission checks for the quote's company, sent with every quote detail this file
// returns.
wire::Grants grantsOf(const Context& ctx, const std::string& companyId) {
  const auto& p = *ctx.principal;
  return {.costs = http::holds(p, companyId, kCostRead),
          .update = http::holds(p, companyId, kUpdate),
          .create = http::holds(p, companyId, kCreate)};
}

// The request company's quote; another company's, or one in the trash, is absent.
store::Quote load(db::Connection& conn, const Context& ctx) {
  auto q = store::findQuote(conn, ctx.params.at("id"));
  // Another company's id fails the same way as an unknown one, so a request cannot tell whether
  // the quote exists elsewhere.
  if (!q || q->companyId != ctx.company()) http::failNotFound();
  return *q;
}

void reply(db::Connection& conn, Context& ctx, int status, const std::string& id) {
  // Dereferenced without a check: callers only pass the id of a quote they just inserted or saved
  // on this same connection, and the answer shows the stored row rather than the in-memory copy.
  const auto q = *store::findQuote(conn, id);
  ctx.reply(status, wire::detail(q, grantsOf(ctx, q.companyId)));
}

// Every reference of the content belongs to the company.
void checkReferences(db::Connection& conn, const Context& ctx, const wire::Content& c, const store::Version* prior) {
  const auto& company = ctx.company();
  std::vector<http::Issue> issues;
  // Required on every save: an unknown contact and one from another company both fail here.
  if (store::clientCompany(conn, c.companyContactId) != company) issues.push_back({"companyContactId", texts::kClientUnknown});
  if (c.brandId && store::brandCompany(conn, *c.brandId) != company) issues.push_back({"brandId", texts::kBrandUnknown});
  // lineIds holds the prior version's line ids; used catches one of them being sent twice.
  std::set<std::string> lineIds, used;
  if (prior)
    for (const auto& i : prior->items) lineIds.insert(i.id);
  for (size_t n = 0; n < c.items.size(); ++n) {
    const auto& l = c.items[n];
    const std::string at = "items." + std::to_string(n) + ".";
    if (l.catalogItemId && store::conceptCompany(conn, *l.catalogItemId) != company)
      issues.push_back({at + "catalogItemId", texts::kConceptUnknown});
    // On create there is no prior version, so any sent line id is refused. With prior lines {a, b}
    // and sent ids [a, a], the second one reports "items.1.id".
    if (l.id && (!lineIds.contains(*l.id) || !used.insert(*l.id).second)) issues.push_back({at + "id", texts::kLineUnknown});
  }
  // Field issues are collected so one response lists every bad field; the issuer and validity
  // checks below fail on their own, and only once these pass.
  if (!issues.empty()) http::failValidation(issues);
  if (c.issuerLegalEntityId) {
    const auto issuer = store::findIssuer(conn, *c.issuerLegalEntityId);
    if (!issuer || issuer->companyId != company) http::fail(texts::kIssuerNotAllowed);
  }
  // Only a date before today's local date is refused; today itself is accepted.
  if (c.validUntil && *c.validUntil < tz::localDate(ctx.now)) http::fail(texts::kValidUntilPast);
}

// The version the content makes, with the server's amounts. A line keeps its stored cost unless
// the person may edit costs and sent one.
store::Version compose(db::Connection& conn, const Context& ctx, const wire::Content& c, const store::Version* prior) {
  // Validation runs before anything is computed, so a bad reference never reaches the calculation.
  checkReferences(conn, ctx, c, prior);
  std::vector<std::optional<std::string>> rateIds;
  for (const auto& l : c.items) rateIds.push_back(l.taxRateId);
  // Rates come back in line order, so rates[n] belongs to items[n].
  const auto rates = lineRates(conn, ctx, rateIds);
  const bool editCosts = http::holds(*ctx.principal, ctx.company(), kCostUpdate);
  std::map<std::string, std::optional<std::string>> storedCosts;
  if (prior)
    for (const auto& i : prior->items) storedCosts[i.id] = i.unitCost;
  std::vector<CalcLine> lines;
  std::vector<std::optional<std::string>> costs;
  for (size_t n = 0; n < c.items.size(); ++n) {
    const auto& l = c.items[n];
    CalcLine calc = l.calc;
    calc.rate = rates[n];
    // A sent cost counts only with the cost-update permission; otherwise the line keeps the cost
    // of the prior line with the same id, and a new line has none.
    if (!(editCosts && l.costSent)) {
      // operator[] is safe on unknown ids because checkReferences already refused any id that is
      // not in the prior version.
      const auto stored = l.id ? storedCosts[*l.id] : std::nullopt;
      calc.unitCost = stored ? decimal::parseFigure(*stored) : std::nullopt;
    }
    // The stored cost text is taken from the cost actually used in the calculation, so the saved
    // margin matches the saved costs.
    costs.push_back(calc.unitCost ? std::optional(decimal::formatFigure(*calc.unitCost)) : std::nullopt);
    lines.push_back(calc);
  }
  const auto amounts = calculateOrFail(lines);
  store::Version v;
  v.companyContactId = c.companyContactId;
  v.brandId = c.brandId;
  v.issuerLegalEntityId = c.issuerLegalEntityId;
  v.currency = c.currency;
  // The sent date wins, then the prior version's date, then 30 days after today's local date.
  v.validUntil = c.validUntil ? *c.validUntil
                 : prior      ? prior->validUntil
                              : tz::addDays(tz::localDate(ctx.now), 30);
  v.scopeText = c.scopeText, v.termsText = c.termsText, v.internalNotes = c.internalNotes;
  using decimal::formatMoney;
  v.subtotal = formatMoney(amounts.subtotal), v.discountTotal = formatMoney(amounts.discountTotal);
  v.taxTotal = formatMoney(amounts.taxTotal), v.total = formatMoney(amounts.total);
  v.costTotal = formatMoney(amounts.costTotal), v.estimatedMargin = formatMoney(amounts.estimatedMargin);
  v.costsComplete = amounts.costsComplete;
  if (amounts.estimatedMarginPct) v.estimatedMarginPct = decimal::formatPercent(*amounts.estimatedMarginPct);
  for (size_t n = 0; n < c.items.size(); ++n) {
    const auto& l = c.items[n];
    // Kept ids stay stable across saves, which lets the next save find each line's stored cost; a
    // new line gets a fresh uuid.
    v.items.push_back({.id = l.id.value_or(crypto::uuid()),
                       .description = l.description,
                       .unit = l.unit,
                       .quantity = decimal::formatFigure(l.calc.quantity),
                       .unitPrice = decimal::formatFigure(l.calc.unitPrice),
                       .discountPct = decimal::formatFigure(l.calc.discountPct),
                       .lineTotal = formatMoney(amounts.lines[n].total),
                       .lineTax = formatMoney(amounts.lines[n].tax),
                       .catalogItemId = l.catalogItemId,
                       .taxRateId = l.taxRateId,
                       .unitCost = costs[n]});
  }
  return v;
}

// Every part is new: quote id, version id, version 1, status draft, and a number taken from the
// company's counter. For example, counter 7 gives "COT-0007".
store::Quote fresh(db::Connection& conn, const Context& ctx, const std::string& title, store::Version v) {
  store::Quote q;
  q.id = crypto::uuid();
  q.companyId = ctx.company();
  q.number = quoteNumber(store::nextNumber(conn, q.companyId));
  q.title = title;
  q.status = "draft";
  q.createdBy = ctx.userId();
  v.id = crypto::uuid();
  v.quoteId = q.id;
  v.versionNo = 1;
  q.current = std::move(v);
  return q;
}

}  // namespace

void listIssuers(App& app, Context& ctx) {
  ctx.reply(200, wire::issuers(store::issuers(app.db.connection(), ctx.company())));
}

void listQuotes(App& app, Context& ctx) {
  const auto page = http::readPage(ctx, 100, 50);
  std::optional<std::pair<int64_t, std::string>> after;
  // The cursor is an (integer, text) position; with no cursor the first page is listed.
  if (auto p = page.position<int64_t, std::string>()) after = std::pair{std::get<0>(*p), std::get<1>(*p)};
  ctx.replyJson(200, wire::page(store::list(app.db.connection(), ctx.company(), after, page.limit), page.limit));
}

void getQuote(App& app, Context& ctx) {
  const auto q = load(app.db.connection(), ctx);
  ctx.reply(200, wire::detail(q, grantsOf(ctx, q.companyId)));
}

void createQuote(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto c = wire::readContent(ctx, false);
  auto q = fresh(conn, ctx, c.title, compose(conn, ctx, c, nullptr));
  store::insertQuote(conn, q, ctx.now);
  http::audit(conn, ctx, "quotes.create", q.companyId, q.id);
  reply(conn, ctx, 201, q.id);
}

void saveDraft(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto q = load(conn, ctx);
  const auto c = wire::readContent(ctx, true);
  const auto current = [&] { return wire::detail(q, grantsOf(ctx, q.companyId)); };
  // The current detail is passed as a callable, so it is only built when the versions differ.
  http::checkVersion(c.version, q.version, current);
  if (q.status != "draft") http::fail(texts::kNotDraft);
  // A link kept as it was stays even if its project went to the trash since.
  if (c.projectId && c.projectId != q.projectId && store::projectCompany(conn, *c.projectId) != q.companyId)
    http::failValidation({{"projectId", texts::kProjectUnknown}});
  // The prior version supplies the line ids that may be kept and their stored costs.
  auto v = compose(conn, ctx, c, &q.current);
  // A draft save replaces the current version in place: it keeps that version's id and number, and
  // no new version is made.
  v.id = q.current.id, v.quoteId = q.id, v.versionNo = q.current.versionNo;
  q.title = c.title;
  q.projectId = c.projectId;
  q.current = std::move(v);
  store::saveDraft(conn, q, ctx.now);
  http::audit(conn, ctx, "quotes.draft.save", q.companyId, q.id);
  reply(conn, ctx, 200, q.id);
}

void trashQuote(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto q = load(conn, ctx);
  // The expected version comes from a request parameter, because a DELETE carries no body.
  http::checkVersion(http::versionParam(ctx), q.version, [&] { return wire::detail(q, grantsOf(ctx, q.companyId)); });
  if (q.status != "draft") http::fail(texts::kNotDraft);
  store::trash(conn, q.id, ctx.now);
  http::audit(conn, ctx, "quotes.trash", q.companyId, q.id);
  ctx.noContent();
}

// The source may be in any status. The copy keeps the current version's content, costs and notes,
// but not the project link, which fresh never sets.
void duplicateQuote(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto source = load(conn, ctx);
  auto v = source.current;
  // New line ids so the copy's lines never share ids with the source's.
  for (auto& i : v.items) i.id = crypto::uuid();
  // A copy is a new draft: a validity already past starts again from today.
  if (v.validUntil < tz::localDate(ctx.now)) v.validUntil = tz::addDays(tz::localDate(ctx.now), 30);
  auto q = fresh(conn, ctx, source.title, std::move(v));
  store::insertQuote(conn, q, ctx.now);
  http::audit(conn, ctx, "quotes.duplicate", q.companyId, q.id);
  reply(conn, ctx, 201, q.id);
}

void previewPdf(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto q = load(conn, ctx);
  pdf::Preview p{.companyName = store::companyName(conn, q.companyId), .clientName = q.clientName, .quote = &q};
  // The issuer is looked up only when the version names one; without it the PDF says there is no
  // issuing entity.
  if (q.current.issuerLegalEntityId) p.issuer = store::findIssuer(conn, *q.current.issuerLegalEntityId);
  ctx.replyFile("application/pdf", q.number + ".pdf", pdf::preview(p));
}

}  // namespace tesela::modules::quotes::handlers
