/*
 * HTTP handlers for comments attached to records owned by host modules. `list` and `create` are
 * called by a host's own routes after it has checked the record. The `handlers` namespace serves
 * edit and delete by comment id. Both go through `load`, which finds the comment and the `Host`
 * whose entity type matches it, and then applies that host's permissions. Every write ends by
 * reading the comment back with `store::find`, so the reply carries the author's display name and
 * the filtered mentions.
 */
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/scope.h"
#include "modules/activity/module.h"
#include "modules/comments/handlers.h"
#include "modules/comments/texts.h"
#include "modules/comments/wire.h"

namespace tesela::modules::comments {

nlohmann::json list(db::Connection& conn, const http::Context& ctx, const Host& host, const std::string& entityId) {
  const auto page = http::readPage(ctx);
  // Example: `?limit=20` gives the 20 newest comments, and no limit gives the 100 newest;
  // `store::latest` returns either set oldest first.
  return wire::list(ctx, host, store::latest(conn, host.entityType, entityId, page.limitSent ? page.limit : 100));
}

nlohmann::json create(db::Connection& conn, const http::Context& ctx, const Host& host, const std::string& entityId,
                      const std::string& companyId, const Draft& draft) {
  const store::Comment c{.id = crypto::uuid(), .companyId = companyId, .entityType = host.entityType,
                         .entityId = entityId, .authorId = ctx.userId(), .body = draft.body, .createdAt = ctx.now};
  // The mentions are set only after the row exists, because `setMentions` writes rows keyed by the
  // comment id.
  store::insert(conn, c);
  if (auto mentions = wire::readMentions(ctx))
    store::setMentions(conn, c.id, companyId, host.readPermission, *mentions);
  activity::record(conn, ctx, {host.entityType, entityId, companyId}, "comment", "comentó.");
  // The comment is read back rather than built from `c`, because only `find` joins the author's
  // display name and the mentions that survived the permission filter.
  return wire::comment(ctx, host, *store::find(conn, c.id));
}

namespace handlers {

// The comment outside the trash, on a record the person may read; else 404.
std::pair<store::Comment, const Host*> load(App& app, const http::Context& ctx, const std::vector<Host>& hosts) {
  // `find` does not filter out deleted rows, so the `deletedAt` check below is what hides trashed
  // comments.
  auto c = store::find(app.db.connection(), ctx.params.at("id"));
  if (!c || c->deletedAt) http::failNotFound();
  for (const auto& h : hosts)
    if (h.entityType == c->entityType) {
      // A missing read permission is refused as 404 rather than 403, so the comment's existence is
      // not revealed.
      http::requirePermission(ctx, c->companyId, h.readPermission, http::Refusal::NotFound);
      if (h.requireVisible) h.requireVisible(app, ctx, c->entityId);
      return {std::move(*c), &h};
    }
  // Reached only when no configured host handles this entity type; that case is also reported as
  // not found.
  http::failNotFound();
}

void update(App& app, http::Context& ctx, const std::vector<Host>& hosts) {
  auto& conn = app.db.connection();
  const auto [c, host] = load(app, ctx, hosts);
  const auto in = wire::readEdit(ctx);
  // Only the author may edit, and this matches `canEdit` in `wire::comment`. The check runs after
  // body validation, so a malformed body gets a 400 before the 403.
  if (c.authorId != ctx.userId()) http::fail(texts::kOnlyAuthorEdits);
  // A mismatched version is refused before writing; the lambda builds the stored comment's JSON
  // only when `checkVersion` asks for it.
  http::checkVersion(in.version, c.version, [&] { return wire::comment(ctx, *host, c); });
  store::edit(conn, c.id, in.draft.body, ctx.now);
  // Mentions are replaced only when the request carries a `mentions` field; otherwise the existing
  // ones stay.
  if (auto mentions = wire::readMentions(ctx)) store::setMentions(conn, c.id, c.companyId, host->readPermission, *mentions);
  ctx.reply(200, wire::comment(ctx, *host, *store::find(conn, c.id)));
}

void remove(App& app, http::Context& ctx, const std::vector<Host>& hosts) {
  auto& conn = app.db.connection();
  const auto [c, host] = load(app, ctx, hosts);
  const int64_t version = http::versionParam(ctx);
  // The author may always delete. Anyone else needs the host's admin permission in the comment's
  // company, which mirrors `canDelete` in `wire::comment`.
  if (c.authorId != ctx.userId() && !http::holds(*ctx.principal, c.companyId, host->adminPermission))
    http::fail(texts::kCannotDelete);
  http::checkVersion(version, c.version, [&] { return wire::comment(ctx, *host, c); });
  // This is a soft delete: it sets `deleted_at`, so `load` and `latest` no longer return the
  // comment.
  store::remove(conn, c.id, ctx.now);
  http::audit(conn, ctx, "comments.delete", c.companyId, c.id);
  ctx.noContent();
}

}  // namespace handlers
}  // namespace tesela::modules::comments
