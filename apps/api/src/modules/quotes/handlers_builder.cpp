/*
 * Handles the quote builder's configuration for one company: its settings, cities, pricing rules
 * and packages. Writes follow one order: load the record and answer not found when it belongs to
 * another company, check the client's version, validate, store, write an audit entry, then reply
 * with the record read back from the store. Reads of the whole configuration need either the
 * catalogue's or the quotes' read permission.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/catalog/module.h"
#include "modules/quotes/handlers.h"
#include "modules/quotes/texts.h"
#include "modules/quotes/wire_builder.h"

namespace tesela::modules::quotes::handlers {

using http::Context;

namespace {

// The pricing lists are read with the catalogue's permission or the quotes'.
void requireBuilderRead(const Context& ctx) {
  const auto& p = *ctx.principal;
  if (!http::holds(p, ctx.company(), catalog::kRead) && !http::holds(p, ctx.company(), kRead)) http::failForbidden();
}

store::City loadCity(db::Connection& conn, const Context& ctx) {
  auto c = store::findCity(conn, ctx.params.at("id"));
  // A record of another company answers not found, the same as a missing one.
  if (!c || c->companyId != ctx.company()) http::failNotFound();
  return *c;
}

store::Rule loadRule(db::Connection& conn, const Context& ctx) {
  auto r = store::findRule(conn, ctx.params.at("id"));
  if (!r || r->companyId != ctx.company()) http::failNotFound();
  return *r;
}

nlohmann::json configOf(db::Connection& conn, const std::string& company) {
  // The whole configuration in one object; the replies and the settings conflict body both come
  // from here.
  return wire::config(store::settings(conn, company), store::cities(conn, company), store::rules(conn, company),
                      store::packages(conn, company));
}

void replyConfig(db::Connection& conn, Context& ctx, int status) { ctx.reply(status, configOf(conn, ctx.company())); }

store::Package loadPackage(db::Connection& conn, const Context& ctx) {
  auto p = store::findPackage(conn, ctx.params.at("id"));
  if (!p || p->companyId != ctx.company()) http::failNotFound();
  return *p;
}

// Every concept is an active one of the company, or was already in the event type.
void checkConcepts(db::Connection& conn, const Context& ctx, const store::Package& p, const store::Package* before) {
  std::vector<http::Issue> issues;
  for (size_t n = 0; n < p.items.size(); ++n) {
    const auto& id = p.items[n].catalogItemId;
    // A concept already in the package before this edit is kept even if no longer active; new ones
    // must be active in the company.
    const bool kept = before && std::ranges::any_of(before->items, [&](const auto& i) { return i.catalogItemId == id; });
    if (!kept && !store::activeConcept(conn, ctx.company(), id))
      issues.push_back({"items." + std::to_string(n) + ".catalogItemId", texts::kConceptInactive});
  }
  // All bad items are reported together, each under items.N.catalogItemId.
  if (!issues.empty()) http::failValidation(issues);
}

}  // namespace

void getBuilderConfig(App& app, Context& ctx) {
  requireBuilderRead(ctx);
  replyConfig(app.db.connection(), ctx, 200);
}

// Artists are offered from the talent roster, which this server does not keep yet.
void listTalents(App&, Context& ctx) {
  // The empty list still sits behind the builder's read permission.
  requireBuilderRead(ctx);
  ctx.reply(200, {{"items", nlohmann::json::array()}});
}

void saveBuilderSettings(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto in = wire::readSettings(ctx);
  const auto stored = store::settings(conn, ctx.company());
  // No saved conditions are version 0, so a first save meeting someone else's conflicts.
  http::checkVersion(in.version.value_or(0), stored.version.value_or(0),
                     [&] { return configOf(conn, ctx.company())["settings"]; });
  // A tax rate must exist in this company and be applicable; a rate of another company reads as
  // unknown.
  if (in.taxRateId) {
    const auto r = catalog::findTaxRate(conn, *in.taxRateId);
    if (!r || r->companyId != ctx.company()) http::failValidation({{"taxRateId", texts::kTaxUnknown}});
    if (!r->applicable()) http::failValidation({{"taxRateId", texts::kTaxNotApplicable}});
  }
  if (in.baseCityId) {
    const auto c = store::findCity(conn, *in.baseCityId);
    if (!c || c->companyId != ctx.company()) http::failValidation({{"baseCityId", texts::kCityUnknown}});
  }
  // The client's version served only the check above; saveSettings receives the stored one.
  in.version = stored.version;
  store::saveSettings(conn, ctx.company(), in, ctx.now);
  http::audit(conn, ctx, "quote_builder.settings.save", ctx.company(), std::nullopt);
  replyConfig(conn, ctx, 200);
}

void createCity(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto c = wire::readCity(ctx, nullptr);
  c.id = crypto::uuid();
  c.companyId = ctx.company();
  // Every city created here gets MXN as its currency.
  c.currency = "MXN";
  store::insertCity(conn, c, ctx.now);
  http::audit(conn, ctx, "quote_builder.city.create", c.companyId, c.id);
  // Reads the city back so the reply shows the stored row, not the request.
  ctx.reply(201, wire::city(*store::findCity(conn, c.id)));
}

void updateCity(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto existing = loadCity(conn, ctx);
  int64_t version = 0;
  auto c = wire::readCity(ctx, &version);
  // A stale version is answered with the city as stored, before anything is written.
  http::checkVersion(version, existing.version, [&] { return wire::city(existing); });
  c.id = existing.id;
  // The stored id is used, whatever readCity set.
  store::updateCity(conn, c, ctx.now);
  http::audit(conn, ctx, "quote_builder.city.update", existing.companyId, c.id);
  ctx.reply(200, wire::city(*store::findCity(conn, c.id)));
}

void deleteCity(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto c = loadCity(conn, ctx);
  // Deletes take the version from the request's version parameter instead of a body.
  http::checkVersion(http::versionParam(ctx), c.version, [&] { return wire::city(c); });
  // The settings' base city cannot be deleted; kCityIsBase is raised before the row is touched.
  if (store::settings(conn, c.companyId).baseCityId == c.id) http::fail(texts::kCityIsBase);
  store::deleteCity(conn, c.id);
  http::audit(conn, ctx, "quote_builder.city.delete", c.companyId, c.id);
  ctx.noContent();
}

void createRule(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto r = wire::readRule(ctx, nullptr);
  r.id = crypto::uuid();
  r.companyId = ctx.company();
  store::insertRule(conn, r, ctx.now);
  http::audit(conn, ctx, "quote_builder.rule.create", r.companyId, r.id);
  ctx.reply(201, wire::rule(*store::findRule(conn, r.id)));
}

void updateRule(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto existing = loadRule(conn, ctx);
  int64_t version = 0;
  auto r = wire::readRule(ctx, &version);
  http::checkVersion(version, existing.version, [&] { return wire::rule(existing); });
  r.id = existing.id;
  store::updateRule(conn, r, ctx.now);
  http::audit(conn, ctx, "quote_builder.rule.update", existing.companyId, r.id);
  ctx.reply(200, wire::rule(*store::findRule(conn, r.id)));
}

void deleteRule(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto r = loadRule(conn, ctx);
  http::checkVersion(http::versionParam(ctx), r.version, [&] { return wire::rule(r); });
  store::deleteRule(conn, r.id);
  http::audit(conn, ctx, "quote_builder.rule.delete", r.companyId, r.id);
  ctx.noContent();
}

void createPackage(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto p = wire::readPackage(ctx, nullptr);
  // A new package has no earlier items, so every concept must be active.
  checkConcepts(conn, ctx, p, nullptr);
  p.id = crypto::uuid();
  p.companyId = ctx.company();
  store::savePackage(conn, p, false, ctx.now);
  http::audit(conn, ctx, "quote_builder.package.create", p.companyId, p.id);
  ctx.reply(201, wire::package(*store::findPackage(conn, p.id)));
}

void updatePackage(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto existing = loadPackage(conn, ctx);
  int64_t version = 0;
  auto p = wire::readPackage(ctx, &version);
  http::checkVersion(version, existing.version, [&] { return wire::package(existing); });
  // The version is checked before the concepts, so a stale edit is a conflict even when its
  // concepts are also bad.
  checkConcepts(conn, ctx, p, &existing);
  p.id = existing.id;
  store::savePackage(conn, p, true, ctx.now);
  http::audit(conn, ctx, "quote_builder.package.update", existing.companyId, p.id);
  ctx.reply(200, wire::package(*store::findPackage(conn, p.id)));
}

void deletePackage(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto p = loadPackage(conn, ctx);
  http::checkVersion(http::versionParam(ctx), p.version, [&] { return wire::package(p); });
  store::deletePackage(conn, p.id);
  http::audit(conn, ctx, "quote_builder.package.delete", p.companyId, p.id);
  ctx.noContent();
}

}  // namespace tesela::modules::quotes::handlers
