/*
 * Handles the unlink of a document. It loads the link, finds the host module whose entity type
 * matches, and asks that host to open its record for change. Only then does it delete the link,
 * record an activity entry and an audit entry under the host's action, and answer with no content.
 */
#include "modules/attachments/handlers.h"

#include "core/app.h"
#include "db/database.h"
#include "http/audit.h"
#include "modules/activity/module.h"
#include "modules/attachments/store.h"

namespace tesela::modules::attachments::handlers {

void unlink(App& app, http::Context& ctx, const std::vector<Host>& hosts) {
  auto& conn = app.db.connection();
  const auto a = store::find(conn, ctx.params.at("id"));
  const Host* host = nullptr;
  // If several hosts share an entity type, the last one wins. A missing attachment matches no
  // host, so an unknown id and an unregistered entity type both end in 404.
  for (const auto& h : hosts)
    if (a && h.entityType == a->entityType) host = &h;
  if (!host) http::failNotFound();
  // This runs before the delete, so a refusal from the host (404 or 403) leaves the link in place.
  const std::string company = host->openForChange(app, ctx, a->entityId);
  store::remove(conn, a->id);
  activity::record(conn, ctx, {a->entityType, a->entityId, company}, "attachment_removed", "desvinculó un documento.");
  http::audit(conn, ctx, host->unlinkAudit, company, a->id);
  ctx.noContent();
}


}  // namespace tesela::modules::attachments::handlers
