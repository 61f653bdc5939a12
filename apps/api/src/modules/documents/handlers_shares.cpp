/*
 * Manages per-person shares of one document: listing them, listing possible recipients, granting
 * or changing one, and revoking one. Every operation first goes through manageable, which loads
 * the visible document and refuses templates and people without the share-managing flag. Grants
 * and revocations also write an audit entry.
 */
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "core/text.h"
#include "db/database.h"
#include "http/audit.h"
#include "modules/documents/handlers.h"
#include "modules/documents/texts.h"
#include "modules/documents/wire.h"

namespace tesela::modules::documents::handlers {

using http::Context;

namespace {

// load answers 404 for a document the person cannot see; a visible template, or one they cannot
// manage, answers 403.
store::Document manageable(App& app, const Context& ctx) {
  const auto d = load(app, ctx, ctx.params.at("id"));
  if (d.isTemplate || !flagsOf(ctx, d).canManageShares) http::failForbidden();
  return d;
}

}  // namespace

void listShares(App& app, Context& ctx) {
  const auto d = manageable(app, ctx);
  ctx.reply(200, wire::shares(store::shares(app.db.connection(), d.id), ctx.now));
}

void shareCandidates(App& app, Context& ctx) {
  const auto d = manageable(app, ctx);
  ctx.reply(200, wire::candidates(store::candidates(app.db.connection(), d.companyId, d.ownerUserId)));
}

void putShare(App& app, Context& ctx) {
  const auto d = manageable(app, ctx);
  const auto in = wire::readShare(ctx);
  // In the trash access can only be taken away.
  if (d.deletedAt) http::fail(texts::kInTrash);
  const std::string userId = ctx.params.at("userId");
  auto& conn = app.db.connection();
  // The target must be a well-formed id, must not be the owner, and must already read documents in
  // the document's company.
  if (!isUuid(userId) || userId == d.ownerUserId || !store::readsDocuments(conn, userId, d.companyId))
    http::fail(texts::kShareTargetNoAccess);
  store::putShare(conn, crypto::uuid(), d.id, userId, in.access, in.expiresAt, ctx.userId(), ctx.now);
  http::audit(conn, ctx, "documents.share", d.companyId, d.id);
  ctx.noContent();
}

void revokeShare(App& app, Context& ctx) {
  const auto d = manageable(app, ctx);
  auto& conn = app.db.connection();
  // An audit entry is written only when the store reports a revocation; revoking a share that does
  // not exist still replies with no content.
  if (store::revokeShare(conn, d.id, ctx.params.at("userId"), ctx.now))
    http::audit(conn, ctx, "documents.share.revoke", d.companyId, d.id);
  ctx.noContent();
}

}  // namespace tesela::modules::documents::handlers
