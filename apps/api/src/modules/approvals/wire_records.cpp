/*
 * Turns approval records, policies, roles and policy evaluations into JSON objects. Small helpers
 * map an absent optional to JSON null, a millisecond time to ISO UTC text and an id/name pair to a
 * person object. summary builds the base record; detail starts from it and adds the full fields
 * with update, and page wraps several summaries with a continuation cursor. A decided state, a
 * policy list and a role list reuse the same helpers, so absent values always come out as null
 * rather than as missing keys.
 */
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "modules/approvals/wire.h"

// Approval records as the contract's JSON.
namespace tesela::modules::approvals::wire {
namespace {

using nlohmann::json;

// Absent optional text becomes JSON null, so the key is still present for clients.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
// A missing time becomes null; a present one goes through isoUtc like the required times.
json time(const std::optional<int64_t>& ms) { return ms ? json(isoUtc(*ms)) : json(nullptr); }
// Without an id there is no person and the result is null; an id with no name still yields an
// object whose displayName is the empty string.
json person(const std::optional<std::string>& id, const std::optional<std::string>& name) {
  if (!id) return nullptr;
  return {{"id", *id}, {"displayName", name.value_or("")}};
}

}  // namespace

json summary(const Request& r) {
  return {{"id", r.id},
          {"companyId", r.companyId},
          {"title", r.title},
          {"subjectType", r.subjectType},
          {"discountPct", opt(r.discountPct)},
          {"status", r.status},
          {"requestedBy", person(r.requestedBy, r.requestedByName)},
          {"requestedAt", isoUtc(r.requestedAt)},
          {"decidedAt", time(r.decidedAt)},
          {"decisionComment", opt(r.decisionComment)},
          {"evidenceCount", r.evidenceCount},
          {"amount", opt(r.amount)},
          {"currency", opt(r.currency)}};
}

// Callers pass up to one row more than the limit, and that extra row only signals that more exist.
// For example, with limit 20 and 21 rows, 20 items are written and the cursor is built from
// rows[19]'s requestedAt and id; with 20 or fewer rows the cursor is null.
json page(const std::vector<Request>& rows, int limit) {
  json items = json::array();
  const size_t shown = std::min(rows.size(), static_cast<size_t>(limit));
  for (size_t i = 0; i < shown; ++i) items.push_back(summary(rows[i]));
  json next = nullptr;
  if (rows.size() > shown) next = http::nextCursor(rows[shown - 1].requestedAt, rows[shown - 1].id);
  return {{"items", std::move(items)}, {"nextCursor", next}};
}

// update overwrites or adds keys on the summary object. The "summary" key set here is the
// request's own summary text, not the summary object. json::parse throws if the stored
// proposalJson is not valid JSON.
json detail(const Request& r, const Can& can, bool isCurrent, const std::vector<store::Evidence>& evidence) {
  json out = summary(r);
  json items = json::array();
  for (const auto& e : evidence) {
    json item = {{"id", e.id},
                 {"kind", e.kind},
                 {"label", opt(e.label)},
                 {"note", opt(e.note)},
                 {"url", opt(e.url)},
                 {"createdBy", person(e.createdBy, e.createdByName)},
                 {"createdAt", isoUtc(e.createdAt)}};
    items.push_back(std::move(item));
  }
  out.update({{"version", r.version},
              {"subjectVersion", r.subjectVersion},
              {"subjectHash", r.subjectHash},
              {"hashAlgorithm", r.hashAlgorithm},
              {"summary", r.summary},
              {"proposal", json::parse(r.proposalJson)},
              {"decidedBy", person(r.decidedBy, r.decidedByName)},
              {"selfApproved", r.selfApproved},
              {"invalidatedReason", opt(r.invalidatedReason)},
              {"withdrawnReason", opt(r.withdrawnReason)},
              {"approverRole", {{"id", r.approverRoleId}, {"name", r.approverRoleName}}},
              {"policy", r.policyName ? json{{"id", opt(r.policyId)}, {"name", *r.policyName}} : json(nullptr)},
              {"assignedTo", person(r.assignedTo, r.assignedToName)},
              {"can", {{"approve", can.approve}, {"reject", can.reject}, {"addEvidence", can.addEvidence},
                       {"withdraw", can.withdraw}}},
              {"subjectState", {{"isCurrent", isCurrent}}},
              {"links", json::array()},
              {"evidence", std::move(items)}});
  return out;
}

// Carries only the status and who decided it and when, not the full record.
json decidedState(const Request& r) {
  return {{"status", r.status}, {"decidedBy", person(r.decidedBy, r.decidedByName)}, {"decidedAt", time(r.decidedAt)}};
}

// The approver role is an object only when the policy has a role id; the key and name fall back to
// empty strings.
json policy(const Policy& p) {
  json role = nullptr;
  if (p.approverRoleId)
    role = {{"id", *p.approverRoleId}, {"key", p.approverRoleKey.value_or("")}, {"name", p.approverRoleName.value_or("")}};
  return {{"id", p.id},
          {"version", p.version},
          {"companyId", p.companyId},
          {"name", p.name},
          {"description", opt(p.description)},
          {"subjectType", p.subjectType},
          {"minAmount", opt(p.minAmount)},
          {"maxAmount", opt(p.maxAmount)},
          {"currency", opt(p.currency)},
          {"minDiscountPct", opt(p.minDiscountPct)},
          {"requiresApproval", p.requiresApproval},
          {"approverRole", role},
          {"allowSelfApproval", p.allowSelfApproval},
          {"priority", p.priority},
          {"isActive", p.isActive}};
}

json policies(const std::vector<Policy>& rows) {
  json items = json::array();
  for (const auto& p : rows) items.push_back(policy(p));
  return {{"items", std::move(items)}};
}

json roles(const std::vector<store::Role>& rows) {
  json items = json::array();
  for (const auto& r : rows) items.push_back({{"id", r.id}, {"key", r.key}, {"name", r.name}});
  return {{"items", std::move(items)}};
}

// A null policy means no policy matched. That case still requires approval and uses the default
// role if there is one. For example, a null policy with a default role gives requiresApproval
// true, that role, and allowSelfApproval false. A policy with requiresApproval false gives a null
// role and allowSelfApproval false.
json evaluation(const Policy* p, const std::optional<store::Role>& defaultRole, const std::string& reason) {
  json role = nullptr;
  if (p && p->requiresApproval && p->approverRoleId)
    role = {{"id", *p->approverRoleId}, {"key", p->approverRoleKey.value_or("")}, {"name", p->approverRoleName.value_or("")}};
  else if (!p && defaultRole)
    role = {{"id", defaultRole->id}, {"key", defaultRole->key}, {"name", defaultRole->name}};
  return {{"reason", reason},
          {"requiresApproval", !p || p->requiresApproval},
          {"policy", p ? json{{"id", p->id}, {"name", p->name}} : json(nullptr)},
          {"approverRole", role},
          {"allowSelfApproval", p && p->requiresApproval && p->allowSelfApproval}};
}

}  // namespace tesela::modules::approvals::wire
