/*
 * Handles the agenda's calendar and delegation operations. Each builds a Viewer, loads its record
 * through a helper that answers 404 where the person has no claim, checks version and rights,
 * writes through the store, audits, and replies from the record read back. Only the owner of a
 * personal calendar manages its delegations; a delegate may find one but is refused with
 * kNotOwnCalendar.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "core/text.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/agenda/handlers.h"
#include "modules/agenda/store.h"
#include "modules/agenda/texts.h"
#include "modules/agenda/wire.h"

namespace tesela::modules::agenda::handlers {

using http::Context;
using nlohmann::json;

namespace {

// A calendar the person sees; 404 otherwise.
Calendar loadCalendar(App& app, const Context& ctx, const Viewer& v) {
  const auto c = store::findCalendar(app.db.connection(), wire::pathId(ctx));
  if (!c) http::failNotFound();
  // A company calendar needs read on its company; a personal one is seen by its owner or by
  // someone holding a delegation on it.
  if (c->kind == "company") http::requirePermission(ctx, *c->companyId, kRead, http::Refusal::NotFound);
  if (c->kind == "personal" && c->ownerUserId != v.userId && !v.delegationOf(c->id)) http::failNotFound();
  return *c;
}

// The person's own personal calendar, the only one they delegate.
Calendar ownPersonal(App& app, const Context& ctx, const Viewer& v, const std::string& id) {
  const auto c = store::findCalendar(app.db.connection(), id);
  // A personal calendar of someone else, with no delegation on it, gives 404; a delegate, or
  // anyone naming a company calendar, gets kNotOwnCalendar instead.
  if (!c || (c->kind == "personal" && c->ownerUserId != v.userId && !v.delegationOf(c->id))) http::failNotFound();
  if (c->kind != "personal" || c->ownerUserId != v.userId) http::fail(texts::kNotOwnCalendar);
  (void)ctx;
  return *c;
}

Delegation loadDelegation(App& app, const Context& ctx, const Viewer& v) {
  const auto d = store::findDelegation(app.db.connection(), wire::pathId(ctx));
  // Owner and delegate both get past the 404, but only the owner goes on to change the delegation.
  if (!d || (d->ownerUserId != v.userId && d->delegateUserId != v.userId)) http::failNotFound();
  if (d->ownerUserId != v.userId) http::fail(texts::kNotOwnCalendar);
  return *d;
}

// The people of every company of the person where they read calendars.
std::vector<std::string> ownCompanies(const Viewer& v) { return v.readable; }

}  // namespace

void listCalendars(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  // ensurePersonal runs before the viewer and the list are read, so anything it writes is seen by
  // both.
  store::ensurePersonal(conn, ctx.userId(), ctx.now);
  const auto v = viewerOf(app, ctx);
  json items = json::array();
  // Only the request's companies where the person holds read are passed to the store.
  for (const auto& c : store::visibleCalendars(conn, ctx.userId(), http::holding(ctx, http::requestCompanies(ctx), kRead)))
    items.push_back(wire::calendar(c, accessOf(v, c)));
  ctx.reply(200, {{"items", std::move(items)}});
}

void createCalendar(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = wire::readCalendar(ctx, true);
  const auto v = viewerOf(app, ctx);
  // A company calendar needs admin on its company; any other kind needs admin in at least one
  // company.
  if (in.kind == "company") http::requirePermission(ctx, *in.companyId, kAdmin);
  else if (v.administered.empty()) http::failForbidden();
  // A name already used by another calendar is refused with kDuplicate.
  if (store::nameTaken(conn, in.name, "")) http::fail(texts::kDuplicate);
  const Calendar c{.id = crypto::uuid(), .kind = in.kind, .name = in.name, .color = in.color, .companyId = in.companyId};
  store::insertCalendar(conn, c, ctx.now);
  http::audit(conn, ctx, "calendar.calendar.create", in.companyId, c.id);
  // The calendar is read back so the reply carries the record as stored.
  const auto saved = *store::findCalendar(conn, c.id);
  ctx.reply(201, wire::calendar(saved, accessOf(v, saved)));
}

void updateCalendar(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto v = viewerOf(app, ctx);
  auto c = loadCalendar(app, ctx, v);
  const auto in = wire::readCalendar(ctx, false);
  const auto access = accessOf(v, c);
  // The version is checked before the manage right, so a stale request gets the current calendar
  // even from someone who cannot manage it.
  http::checkVersion(in.version, c.version, [&] { return wire::calendar(c, access); });
  if (!access.canManage) http::failForbidden();
  // Changing isMaster needs admin on a company calendar's company, or admin in any company for
  // other kinds; sending the same value needs nothing more.
  if (in.isMaster && *in.isMaster != c.isMaster) {
    const bool mayMaster = c.kind == "company" ? v.in(v.administered, c.companyId) : !v.administered.empty();
    if (!mayMaster) http::failForbidden();
    c.isMaster = *in.isMaster;
  }
  // Personal calendars skip the name check, so two people may give theirs the same name.
  if (c.kind != "personal" && store::nameTaken(conn, in.name, c.id)) http::fail(texts::kDuplicate);
  c.name = in.name, c.color = in.color;
  store::updateCalendar(conn, c, ctx.now);
  http::audit(conn, ctx, "calendar.calendar.update", c.companyId, c.id);
  const auto saved = *store::findCalendar(conn, c.id);
  ctx.reply(200, wire::calendar(saved, accessOf(v, saved)));
}

void listDelegations(App& app, Context& ctx) {
  const auto v = viewerOf(app, ctx);
  const auto c = ownPersonal(app, ctx, v, wire::pathId(ctx));
  json items = json::array();
  for (const auto& d : store::delegationsOf(app.db.connection(), c.id)) items.push_back(wire::delegation(d));
  ctx.reply(200, {{"items", std::move(items)}});
}

void createDelegation(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto v = viewerOf(app, ctx);
  const auto c = ownPersonal(app, ctx, v, wire::pathId(ctx));
  const auto in = wire::readDelegation(ctx, true);
  const auto people = store::people(conn, ownCompanies(v));
  // The delegate must be one of the people of the owner's readable companies, and must not be the
  // owner.
  const bool known = std::any_of(people.begin(), people.end(), [&](const store::Person& p) { return p.id == in.delegateUserId; });
  if (!known || in.delegateUserId == v.userId) http::failValidation({{"delegateUserId", texts::kDelegateUnknown}});
  // Only an unrevoked delegation to the same person blocks a new one; revoked ones do not.
  for (const auto& d : store::delegationsOf(conn, c.id))
    if (!d.revokedAt && d.delegateUserId == in.delegateUserId) http::fail(texts::kAlreadyDelegated);
  const Delegation d{.id = crypto::uuid(), .calendarId = c.id, .delegateUserId = in.delegateUserId,
                     .canManage = in.canManage, .canSeePrivate = in.canSeePrivate};
  store::insertDelegation(conn, d, ctx.now);
  // Delegations are audited with no company.
  http::audit(conn, ctx, "calendar.delegation.create", std::nullopt, d.id);
  ctx.reply(201, wire::delegation(*store::findDelegation(conn, d.id)));
}

void updateDelegation(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto v = viewerOf(app, ctx);
  const auto d = loadDelegation(app, ctx, v);
  const auto in = wire::readDelegation(ctx, false);
  http::checkVersion(in.version, d.version, [&] { return wire::delegation(d); });
  // The version is checked first; then a revoked delegation cannot be changed, nor revoked again.
  if (d.revokedAt) http::fail(texts::kRevoked);
  store::updateDelegation(conn, d.id, in.canManage, in.canSeePrivate, ctx.now);
  http::audit(conn, ctx, "calendar.delegation.update", std::nullopt, d.id);
  ctx.reply(200, wire::delegation(*store::findDelegation(conn, d.id)));
}

void revokeDelegation(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto v = viewerOf(app, ctx);
  const auto d = loadDelegation(app, ctx, v);
  const auto version = wire::readVersion(ctx);
  http::checkVersion(version, d.version, [&] { return wire::delegation(d); });
  if (d.revokedAt) http::fail(texts::kRevoked);
  store::revokeDelegation(conn, d.id, ctx.now);
  http::audit(conn, ctx, "calendar.delegation.revoke", std::nullopt, d.id);
  ctx.noContent();
}

void people(App& app, Context& ctx) {
  const auto v = viewerOf(app, ctx);
  std::vector<std::string> companies;
  // With companyId, the value must be a UUID and the person must read in that company; without it,
  // people come from every company where they read.
  if (auto id = ctx.query("companyId")) {
    if (!isUuid(*id)) http::failValidation({{"companyId", texts::kBadId}});
    http::requirePermission(ctx, *id, kRead);
    companies = {*id};
  } else {
    companies = ownCompanies(v);
  }
  json items = json::array();
  for (const auto& p : store::people(app.db.connection(), companies)) items.push_back(wire::person(p));
  ctx.reply(200, {{"items", std::move(items)}});
}

}  // namespace tesela::modules::agenda::handlers
