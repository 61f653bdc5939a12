/*
 * Turns each catalogue request into checks and store calls. Handlers read and validate the body
 * through wire, keep every record to the request's company, compare versions, write through store,
 * audit, and reply with the row read back from the database. Concepts and their private cost share
 * one reply shape, and its cost part appears only for callers holding the cost-read permission.
 * When one tax rate is made default, every other default of the company is cleared.
 */
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/catalog/handlers.h"
#include "modules/catalog/texts.h"
#include "modules/catalog/wire.h"
#include "modules/crm/module.h"

namespace tesela::modules::catalog::handlers {

using http::Context;

namespace {

// The request company's concept; another company's is absent.
store::Item loadItem(db::Connection& conn, const Context& ctx) {
  // A concept of another company is answered exactly like a missing one, so the reply tells a
  // caller nothing about other companies' ids.
  auto i = store::findItem(conn, ctx.params.at("id"));
  if (!i || i->companyId != ctx.company()) http::failNotFound();
  return *i;
}

// Decides for each request whether replies include the private cost; it is used both for normal
// replies and for version-conflict bodies.
bool seesCost(const Context& ctx) { return http::holds(*ctx.principal, ctx.company(), kCostRead); }

// A concept's default tax: an active transferred rate of its company.
void checkDefaultTax(db::Connection& conn, const Context& ctx, const std::optional<std::string>& id) {
  if (!id) return;
  const auto r = findTaxRate(conn, *id);
  // An unknown id and another company's rate get the same message; an inactive or withholding rate
  // of this company gets a different one.
  if (!r || r->companyId != ctx.company()) http::failValidation({{"defaultTaxRateId", texts::kTaxUnknown}});
  if (!r->applicable()) http::failValidation({{"defaultTaxRateId", texts::kTaxNotOffered}});
}

// Copies every editable field, so on an update an omitted optional field such as sku or
// description becomes empty. The folded name and key are recomputed here, which also fills the
// skuFolded that store reads leave empty.
void fill(store::Item& i, const wire::ItemInput& in) {
  i.sku = in.sku;
  i.name = in.name;
  i.nameFolded = crm::foldName(in.name);
  i.skuFolded = in.sku ? std::optional(crm::foldName(*in.sku)) : std::nullopt;
  i.description = in.description;
  i.unit = in.unit;
  i.unitPrice = in.unitPrice;
  i.defaultTaxRateId = in.defaultTaxRateId;
}

void checkSku(db::Connection& conn, const store::Item& i) {
  // Runs after fill has set skuFolded. A concept without a sku is never checked, so many concepts
  // may lack one. The concept's own id is excluded so saving it unchanged does not collide with
  // itself.
  if (i.skuFolded && store::skuTaken(conn, i.companyId, *i.skuFolded, i.id)) http::fail(texts::kSkuTaken);
}

void replyItem(db::Connection& conn, Context& ctx, int status, const std::string& id) {
  // Reads the row back so the reply carries values set by the database, such as the version. The
  // cost is shown only to callers who may read it, even right after they saved it.
  ctx.reply(status, wire::item(*store::findItem(conn, id), seesCost(ctx)));
}

}  // namespace

void listItems(App& app, Context& ctx) {
  auto f = wire::readItemFilter(ctx);
  // Set after the query is read, so the listing is always limited to the request's company.
  f.companyId = ctx.company();
  const auto rows = store::items(app.db.connection(), f);
  // rows may hold limit + 1 entries; itemPage uses the extra one only to decide whether there is a
  // next cursor.
  ctx.replyJson(200, wire::itemPage(rows, f.limit, seesCost(ctx)));
}

void createItem(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = wire::readItem(ctx, false);
  // A cost the person may not set is refused rather than dropped in silence.
  if (in.unitCost) http::requirePermission(ctx, ctx.company(), kCostCreate);
  store::Item i;
  i.id = crypto::uuid();
  i.companyId = ctx.company();
  // New concepts are priced in MXN; no input sets the currency.
  i.currency = "MXN";
  fill(i, in);
  checkDefaultTax(conn, ctx, i.defaultTaxRateId);
  // Both checks run before any insert, so a refused request writes no concept and no cost.
  checkSku(conn, i);
  store::insertItem(conn, i, ctx.now);
  // The cost row goes in only after its concept exists, with exists set to false because the
  // concept is new.
  if (in.unitCost) store::saveCost(conn, i.id, *in.unitCost, i.currency, false, ctx.now);
  http::audit(conn, ctx, "catalog.item.create", i.companyId, i.id);
  replyItem(conn, ctx, 201, i.id);
}

void updateItem(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto i = loadItem(conn, ctx);
  const auto in = wire::readItem(ctx, true);
  // The lambda builds the concept as this caller may see it, for checkVersion to use.
  http::checkVersion(in.version, i.version, [&] { return wire::item(i, seesCost(ctx)); });
  const auto taxBefore = i.defaultTaxRateId;
  fill(i, in);
  // isActive changes only when it is sent; an absent flag keeps the stored state.
  if (in.isActive) i.isActive = *in.isActive;
  // A default tax that was deactivated since may stay on the concept as it was.
  if (i.defaultTaxRateId != taxBefore) checkDefaultTax(conn, ctx, i.defaultTaxRateId);
  checkSku(conn, i);
  store::updateItem(conn, i, ctx.now);
  http::audit(conn, ctx, "catalog.item.update", i.companyId, i.id);
  replyItem(conn, ctx, 200, i.id);
}

void saveCost(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto i = loadItem(conn, ctx);
  // costVersion comes from the LEFT JOIN and is empty when the concept has no cost row. That
  // choice decides both which permission is required and whether store::saveCost inserts or
  // updates.
  const bool exists = i.costVersion.has_value();
  http::requirePermission(ctx, i.companyId, exists ? kCostUpdate : kCostCreate);
  const auto in = wire::readCost(ctx);
  // No cost yet is version 0: a write based on a cost that someone else created since conflicts.
  http::checkVersion(in.version.value_or(0), i.costVersion.value_or(0), [&] { return wire::item(i, true); });
  store::saveCost(conn, i.id, in.unitCost, i.currency, exists, ctx.now);
  // The amount stays out of the log: only that the cost changed.
  http::audit(conn, ctx, "catalog.cost.update", i.companyId, i.id);
  replyItem(conn, ctx, 200, i.id);
}

// Lists all of the company's rates, inactive and withholding ones included, ordered by name and
// then id.
void listRates(App& app, Context& ctx) { ctx.reply(200, wire::rates(store::taxRates(app.db.connection(), ctx.company()))); }

void createRate(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = wire::readNewRate(ctx);
  // Only transferred rates can be created. Active and not default come from TaxRate's defaults, so
  // a new rate becomes the default only through updateRate.
  TaxRate r{.id = crypto::uuid(), .companyId = ctx.company(), .name = in.name, .kind = "transferred", .rate = in.rate};
  store::insertTaxRate(conn, r, ctx.now);
  http::audit(conn, ctx, "catalog.tax_rate.create", r.companyId, r.id);
  ctx.reply(201, wire::rate(*findTaxRate(conn, r.id)));
}

void updateRate(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto r = findTaxRate(conn, ctx.params.at("id"));
  if (!r || r->companyId != ctx.company()) http::failNotFound();
  const auto in = wire::readRateChange(ctx);
  http::checkVersion(in.version, r->version, [&] { return wire::rate(*r); });
  if (in.isActive) r->isActive = *in.isActive;
  // isActive is applied before this check, so a request that deactivates a rate and makes it
  // default at once is refused with kRateInactive.
  if (in.makeDefault) {
    if (!r->applicable()) http::fail(texts::kRateInactive);
    r->isDefault = true;
    // The company's other defaults are cleared in the database before this rate's own row is
    // written.
    store::clearDefault(conn, r->companyId, r->id, ctx.now);
  }
  // An inactive rate cannot stay the one offered first.
  if (!r->isActive) r->isDefault = false;
  store::setTaxRate(conn, *r, ctx.now);
  http::audit(conn, ctx, "catalog.tax_rate.update", r->companyId, r->id);
  ctx.reply(200, wire::rate(*findTaxRate(conn, r->id)));
}

}  // namespace tesela::modules::catalog::handlers
