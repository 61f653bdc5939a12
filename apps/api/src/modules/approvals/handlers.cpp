/*
 * Serves the approval requests, from listing and reading them to deciding, withdrawing and
 * attaching evidence. Every handler that acts on one request starts with `load`, which refuses
 * with 404 both when the request is missing and when the person may not read its company. Changing
 * handlers then follow the same order: permission or ownership check, `checkPendingAt` (status,
 * then version), the store write, an audit entry, and a reply built by `reload` from the stored
 * row. Approving also compares the subject's current version and fingerprint with what the
 * approver sent, and invalidates the request when they differ.
 */
#include "modules/approvals/handlers.h"

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/approvals/subjects.h"
#include "modules/approvals/texts.h"
#include "modules/approvals/wire.h"
#include "modules/documents/module.h"

namespace tesela::modules::approvals::handlers {

using http::Context;
using nlohmann::json;

// A missing request and one in a company the person cannot read both end in the same 404 refusal.
Request load(App& app, const Context& ctx, const std::string& id) {
  auto r = store::findRequest(app.db.connection(), id);
  if (!r) http::failNotFound();
  http::requirePermission(ctx, r->companyId, kRead, http::Refusal::NotFound);
  return *r;
}

std::optional<SubjectState> subjectNow(App& app, const Request& r) {
  if (!r.subjectId) return std::nullopt;
  return subjects::current(app.db.connection(), r.subjectType, *r.subjectId);
}

namespace {

// Capabilities come from the principal's permissions in the request's own company, while role
// membership is a database query made on every call.
Viewer viewerOf(App& app, const Context& ctx, const Request& r) {
  const auto& p = *ctx.principal;
  return {.userId = ctx.userId(), .canCreate = http::holds(p, r.companyId, kCreate),
          .canApprove = http::holds(p, r.companyId, kApprove),
          .isRoleMember = store::isMember(app.db.connection(), r.approverRoleId, r.companyId, ctx.userId())};
}

// Dereferences the lookup unchecked, so it is only called with an id that was just loaded or
// inserted in this request.
json reload(App& app, const Context& ctx, const std::string& id) {
  return detailOf(app, ctx, *store::findRequest(app.db.connection(), id));
}

// The refusal carries the request's decided state under `current`, so the caller learns what it
// became.
[[noreturn]] void failNotPending(const Request& r) {
  throw http::ApiError(texts::kNotPending.status, texts::kNotPending.code, texts::kNotPending.message,
                       {{"current", wire::decidedState(r)}});
}

// Deciding: approvals:approve in the request's company, then its role and the self-approval rule.
void checkDecider(App& app, const Context& ctx, const Request& r) {
  http::requirePermission(ctx, r.companyId, kApprove);
  const auto v = viewerOf(app, ctx, r);
  if (mayDecide(r, v)) return;
  // The self-approval message is given only when the requester is also a member of the approver
  // role; any other refusal is a plain 403.
  if (r.requestedBy == v.userId && v.isRoleMember) http::fail(texts::kSelfApproval);
  http::failForbidden();
}

void checkPendingAt(App& app, const Context& ctx, const Request& r, int64_t version) {
  // Status is checked before version, so a decided request answers "not pending" even when the
  // sent version is also out of date.
  if (r.status != "pending") failNotPending(r);
  http::checkVersion(version, r.version, [&] { return detailOf(app, ctx, r); });
}

}  // namespace

json detailOf(App& app, const Context& ctx, const Request& r) {
  const auto now = subjectNow(app, r);
  // Combines the viewer's allowed actions, whether the subject still matches the request, and the
  // evidence rows.
  return wire::detail(r, can(r, viewerOf(app, ctx, r)), isCurrent(r, now), store::evidence(app.db.connection(), r.id));
}

void list(App& app, Context& ctx) {
  const auto filter = wire::readFilter(ctx);
  const auto page = http::readPage(ctx);
  // The `to_decide` view needs the approve permission; every other view needs only read.
  const auto companies = http::requireScope(ctx, filter.view == "to_decide" ? kApprove : kRead);
  const auto after = page.position<int64_t, std::string>();
  const auto rows = store::list(app.db.connection(), {.view = filter.view, .userId = ctx.userId(),
                                                      .status = filter.status, .subjectType = filter.subjectType,
                                                      .companies = companies, .after = after, .limit = page.limit + 1});
  ctx.reply(200, wire::page(rows, page.limit));
}

void summary(App& app, Context& ctx) {
  // Narrows the request's companies to those where the person holds approve before counting.
  const auto companies = http::holding(ctx, http::requestCompanies(ctx), kApprove);
  ctx.reply(200, {{"toDecide", store::countToDecide(app.db.connection(), ctx.userId(), companies)}});
}

void get(App& app, Context& ctx) { ctx.reply(200, detailOf(app, ctx, load(app, ctx, ctx.params.at("id")))); }

void create(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto in = wire::readCreate(ctx);
  const std::string& company = ctx.company();
  const auto rules = store::activePolicies(conn, company, in.subjectType);
  const Policy* p = applicable(rules, {in.subjectType, in.amount, in.currency, in.discountPct});
  // A matching policy that does not require approval refuses the request with 422 and names the
  // policy.
  if (p && !p->requiresApproval)
    throw http::ApiError(422, texts::kNotRequiredCode,
                         "La política «" + p->name + "» indica que esta solicitud no requiere aprobación.");
  // No matching policy uses the default role by key; a policy with a role uses that role; a policy
  // without one leaves no role, which the next line refuses.
  const auto role = !p ? store::roleByKey(conn, kDefaultRoleKey)
                  : p->approverRoleId ? store::findRole(conn, *p->approverRoleId) : std::nullopt;
  if (!role) http::fail(texts::kNoApprover);
  // Only a role with exactly one member gets the request assigned; with two members, `assignedTo`
  // stays empty.
  const auto deciders = store::members(conn, role->id, company);
  Request r{.id = crypto::uuid(), .companyId = company, .subjectType = in.subjectType, .title = in.title,
            .summary = in.summary, .proposalJson = in.proposalJson, .hashAlgorithm = kOwnHash, .status = "pending",
            .requestedBy = ctx.userId(), .approverRoleId = role->id, .approverRoleName = role->name,
            .amount = in.amount, .currency = in.currency, .discountPct = in.discountPct,
            .policyId = p ? std::optional(p->id) : std::nullopt, .policyName = p ? std::optional(p->name) : std::nullopt,
            .assignedTo = deciders.size() == 1 ? std::optional(deciders.front().id) : std::nullopt,
            .requestedAt = ctx.now, .evidenceCount = static_cast<int64_t>(in.evidence.size()),
            .allowSelfApproval = p && p->allowSelfApproval};
  // The fingerprint is taken over the subject assembled from the finished request, so it must
  // follow the struct's construction.
  r.subjectHash = fingerprint(r.subject());
  store::insertRequest(conn, r, ctx.now);
  for (const auto& e : in.evidence)
    store::insertEvidence(conn, {.id = crypto::uuid(), .requestId = r.id, .kind = e.kind, .createdBy = ctx.userId(),
                                 .label = e.label, .note = e.note, .url = e.url, .createdAt = ctx.now},
                          ctx.now, false);
  http::audit(conn, ctx, "approvals.request.create", company, r.id);
  // Replies with the request as stored, including the evidence just inserted.
  ctx.reply(201, reload(app, ctx, r.id));
}

void approve(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto d = wire::readApprove(ctx);
  // The invalidation of a stale request is committed before the refusal is answered, so the
  // request does not stay pending on content nobody reviewed.
  const auto stale = conn.retrying([&]() -> std::optional<std::string> {
    // Loading inside the retried block means each retry rereads the request and repeats every
    // check on fresh data.
    const auto r = load(app, ctx, ctx.params.at("id"));
    checkDecider(app, ctx, r);
    checkPendingAt(app, ctx, r, d.version);
    // Compares the subject version and hash the approver sent against the subject's current state.
    if (auto why = staleReason(r, d.subjectVersion, d.subjectHash, subjectNow(app, r))) {
      store::invalidate(conn, r.id, *why, ctx.now);
      http::audit(conn, ctx, "approvals.request.invalidate", r.companyId, r.id);
      return why;
    }
    // The last flag records whether the requester is approving their own request.
    store::decide(conn, r.id, "approved", ctx.userId(), d.comment, r.requestedBy == ctx.userId(), ctx.now);
    http::audit(conn, ctx, "approvals.request.approve", r.companyId, r.id);
    return std::nullopt;
  });
  // Read after the transaction ends, so a stale request is returned already invalidated.
  const auto current = reload(app, ctx, ctx.params.at("id"));
  if (stale)
    throw http::ApiError(texts::kStale.status, texts::kStale.code, texts::kStale.message,
                         {{"invalidatedReason", *stale}, {"current", current}});
  ctx.reply(200, current);
}

void reject(App& app, Context& ctx) {
  const auto r = load(app, ctx, ctx.params.at("id"));
  const auto d = wire::readReject(ctx);
  checkDecider(app, ctx, r);
  checkPendingAt(app, ctx, r, d.version);
  auto& conn = app.db.connection();
  // A rejection is never recorded as self-decided.
  store::decide(conn, r.id, "rejected", ctx.userId(), d.comment, false, ctx.now);
  http::audit(conn, ctx, "approvals.request.reject", r.companyId, r.id);
  ctx.reply(200, reload(app, ctx, r.id));
}

void withdraw(App& app, Context& ctx) {
  const auto r = load(app, ctx, ctx.params.at("id"));
  const auto w = wire::readWithdraw(ctx);
  // Only the requester may withdraw; beyond that, the read permission checked in `load` is enough.
  if (r.requestedBy != ctx.userId()) http::failForbidden();
  checkPendingAt(app, ctx, r, w.version);
  auto& conn = app.db.connection();
  store::withdraw(conn, r.id, w.reason, ctx.now);
  http::audit(conn, ctx, "approvals.request.withdraw", r.companyId, r.id);
  ctx.reply(200, reload(app, ctx, r.id));
}

namespace {

constexpr int64_t kEvidenceLimit = 50;

// A version of a document the person can read in the request's own company library.
void checkDocumentEvidence(App& app, const Context& ctx, const std::string& companyId, const std::string& versionId) {
  // A version the person cannot read, and one in the trash, both answer 404; one from another
  // company gets its own refusal.
  const auto d = documents::readableVersion(app, ctx, versionId);
  if (!d || d->inTrash) http::failNotFound();
  if (d->companyId != companyId) http::fail(texts::kDocumentOtherCompany);
}

}  // namespace

void addEvidence(App& app, Context& ctx) {
  const auto r = load(app, ctx, ctx.params.at("id"));
  const auto in = wire::readEvidence(ctx);
  // The evidence permission is checked only while pending; a decided request falls through to
  // `checkPendingAt`, which refuses it as not pending.
  if (r.status == "pending" && !can(r, viewerOf(app, ctx, r)).addEvidence) http::failForbidden();
  checkPendingAt(app, ctx, r, in.version);
  const auto& e = in.evidence;
  // Document evidence carries a document version id, checked for readability and company before
  // the count limit.
  if (e.kind == "document") checkDocumentEvidence(app, ctx, r.companyId, *e.documentVersionId);
  // With 50 items already attached, the request is refused, since the count must stay below
  // `kEvidenceLimit`.
  if (r.evidenceCount >= kEvidenceLimit) http::fail(texts::kEvidenceFull);
  auto& conn = app.db.connection();
  const store::Evidence row{.id = crypto::uuid(), .requestId = r.id, .kind = e.kind, .createdBy = ctx.userId(),
                            .label = e.label, .note = e.note, .url = e.url, .documentVersionId = e.documentVersionId};
  store::insertEvidence(conn, row, ctx.now);
  http::audit(conn, ctx, "approvals.evidence.create", r.companyId, r.id);
  ctx.reply(201, reload(app, ctx, r.id));
}

void removeEvidence(App& app, Context& ctx) {
  const auto r = load(app, ctx, ctx.params.at("id"));
  auto& conn = app.db.connection();
  const auto e = store::findEvidence(conn, ctx.params.at("evidenceId"));
  // Evidence that belongs to another request answers 404, as if it did not exist.
  if (!e || e->requestId != r.id) http::failNotFound();
  if (e->createdBy != ctx.userId()) http::failForbidden();
  // Here the expected version comes from a request parameter rather than a body.
  checkPendingAt(app, ctx, r, http::versionParam(ctx));
  store::deleteEvidence(conn, *e, ctx.now);
  http::audit(conn, ctx, "approvals.evidence.delete", r.companyId, r.id);
  ctx.reply(200, reload(app, ctx, r.id));
}

}  // namespace tesela::modules::approvals::handlers
