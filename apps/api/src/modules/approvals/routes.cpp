/*
 * Builds the approval module's HTTP operation table. Each entry ties an id, method and path to a
 * handler from handlers, and sets the permission it needs and whether the call must name a
 * company. Request actions hang off "/api/v1/approvals/{id}", and policies have their own base
 * path. Operations that leave a field unset keep Operation's default for it.
 */
#include "modules/approvals/handlers.h"
#include "modules/approvals/module.h"

namespace tesela::modules::approvals {

std::vector<http::Operation> operations(App& app) {
  using http::CompanyUse;
  using namespace handlers;
  // Wraps a plain handler function into the callable an Operation holds. The wrapper captures app
  // by reference, so app must outlive every returned operation.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  // request is base plus "/{id}", and every per-request action path starts from it: for example
  // "/api/v1/approvals/{id}/approve".
  const std::string base = "/api/v1/approvals", request = base + "/{id}", policies = "/api/v1/approval-policies";
  // Writes name the request's company (another one's request is 404); creation, policies and the
  // evaluation name the company they act in.
  const auto R = CompanyUse::Required;
  // Create is the only operation here that declares idempotency, keyed on the body's
  // idempotencyKey field. Approve is the only one with transaction set to false. The evidence
  // routes need only kRead at this layer.
  return {
      {.id = "approvals.requests.list", .method = "GET", .path = base, .handler = h(list), .permission = kRead},
      {.id = "approvals.requests.summary", .method = "GET", .path = base + "/summary", .handler = h(summary),
       .permission = kRead},
      {.id = "approvals.requests.get", .method = "GET", .path = request, .handler = h(get), .permission = kRead},
      {.id = "approvals.requests.create", .method = "POST", .path = base, .handler = h(create), .company = R,
       .permission = kCreate, .idempotency = http::Idempotency::BodyField, .idempotencyField = "idempotencyKey"},
      // Its own transaction: a stale approval is invalidated and committed, then refused.
      {.id = "approvals.requests.approve", .method = "POST", .path = request + "/approve", .handler = h(approve),
       .company = R, .permission = kApprove, .transaction = false},
      {.id = "approvals.requests.reject", .method = "POST", .path = request + "/reject", .handler = h(reject),
       .company = R, .permission = kApprove},
      {.id = "approvals.requests.withdraw", .method = "POST", .path = request + "/withdraw", .handler = h(withdraw),
       .company = R, .permission = kCreate},
      {.id = "approvals.evidence.create", .method = "POST", .path = request + "/evidence", .handler = h(addEvidence),
       .company = R, .permission = kRead},
      {.id = "approvals.evidence.delete", .method = "DELETE", .path = request + "/evidence/{evidenceId}",
       .handler = h(removeEvidence), .company = R, .permission = kRead},
      {.id = "approvals.policies.list", .method = "GET", .path = policies, .handler = h(listPolicies),
       .permission = kRead},
      {.id = "approvals.policies.roles", .method = "GET", .path = policies + "/approver-roles", .handler = h(listRoles),
       .permission = kRead},
      {.id = "approvals.policies.create", .method = "POST", .path = policies, .handler = h(createPolicy), .company = R,
       .permission = kPolicyAdmin},
      {.id = "approvals.policies.update", .method = "PATCH", .path = policies + "/{id}", .handler = h(updatePolicy),
       .company = R, .permission = kPolicyAdmin},
      {.id = "approvals.policies.evaluate", .method = "POST", .path = policies + "/evaluate", .handler = h(evaluate),
       .company = R, .permission = kRead},
  };
}

}  // namespace tesela::modules::approvals
