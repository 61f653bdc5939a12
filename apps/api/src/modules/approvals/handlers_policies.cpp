/*
 * Serves the approval policies: listing them within the person's scope, listing approver roles,
 * creating, updating, and evaluating which policy applies to a case. Create and update both read
 * the policy from the body, refuse an approver role id that does not exist, write it, audit, and
 * reply with the policy reloaded from the store. Update first makes sure the policy exists and may
 * be read (404 otherwise), then requires policy administration, and checks the version before the
 * role.
 */
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/approvals/handlers.h"
#include "modules/approvals/texts.h"
#include "modules/approvals/wire.h"

namespace tesela::modules::approvals::handlers {

using http::Context;

namespace {

// The policy with its role's key and name, as stored.
Policy reloadPolicy(App& app, const std::string& id) { return *store::findPolicy(app.db.connection(), id); }

// A policy without an approver role passes; only an id with no stored role is refused.
void checkRole(App& app, const Policy& p) {
  if (p.approverRoleId && !store::findRole(app.db.connection(), *p.approverRoleId)) http::fail(texts::kRoleInvalid);
}

}  // namespace

void listPolicies(App& app, Context& ctx) {
  const bool includeInactive = wire::readIncludeInactive(ctx);
  const auto companies = http::requireScope(ctx, kRead);
  ctx.reply(200, wire::policies(store::policies(app.db.connection(), companies, includeInactive)));
}

void listRoles(App& app, Context& ctx) { ctx.reply(200, wire::roles(store::roles(app.db.connection()))); }

void createPolicy(App& app, Context& ctx) {
  // A null version pointer reads the body for creation; update passes a pointer to receive the
  // expected version.
  auto p = wire::readPolicy(ctx, nullptr);
  checkRole(app, p);
  p.id = crypto::uuid();
  p.companyId = ctx.company();
  auto& conn = app.db.connection();
  store::insertPolicy(conn, p, ctx.now);
  http::audit(conn, ctx, "approvals.policy.create", p.companyId, p.id);
  ctx.reply(201, wire::policy(reloadPolicy(app, p.id)));
}

void updatePolicy(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto existing = store::findPolicy(conn, ctx.params.at("id"));
  if (!existing) http::failNotFound();
  http::requirePermission(ctx, existing->companyId, kRead, http::Refusal::NotFound);
  // Without read the answer is 404; with read but no policy administration, it is a plain refusal.
  http::requirePermission(ctx, existing->companyId, kPolicyAdmin);
  int64_t version = 0;
  auto p = wire::readPolicy(ctx, &version);
  http::checkVersion(version, existing->version, [&] { return wire::policy(*existing); });
  checkRole(app, p);
  p.id = existing->id;
  store::updatePolicy(conn, p, ctx.now);
  http::audit(conn, ctx, "approvals.policy.update", existing->companyId, p.id);
  ctx.reply(200, wire::policy(reloadPolicy(app, p.id)));
}

void evaluate(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto c = wire::readCase(ctx);
  const auto rules = store::activePolicies(conn, ctx.company(), c.subjectType);
  const Policy* p = applicable(rules, c);
  const auto fallback = store::roleByKey(conn, kDefaultRoleKey);
  // When no default role is stored, the reason falls back to the fixed name "Director General".
  ctx.reply(200, wire::evaluation(p, fallback, reason(p, fallback ? fallback->name : "Director General")));
}

}  // namespace tesela::modules::approvals::handlers
