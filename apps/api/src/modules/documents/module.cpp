/*
 * Lets other modules ask whether the current person may read a document or one of its versions,
 * and purges documents whose time in the trash has ended. Both readable paths come down to
 * store::find with the caller's viewer.
 */
#include "modules/documents/module.h"

#include "core/app.h"
#include "core/text.h"
#include "db/database.h"
#include "modules/documents/files.h"
#include "modules/documents/handlers.h"
#include "modules/documents/wire.h"

namespace tesela::modules::documents {

std::optional<Linkable> readable(App& app, const http::Context& ctx, const std::string& documentId) {
  // A malformed id answers not readable without touching the database.
  if (!isUuid(documentId)) return std::nullopt;
  const auto d = store::find(app.db.connection(), handlers::viewerOf(ctx), documentId);
  if (!d) return std::nullopt;
  return Linkable{d->id, d->companyId, d->title, d->deletedAt.has_value()};
}

std::optional<Linkable> readableVersion(App& app, const http::Context& ctx, const std::string& versionId) {
  const auto documentId = store::documentOfVersion(app.db.connection(), versionId);
  if (!documentId) return std::nullopt;
  return readable(app, ctx, *documentId);
}

int purgeExpired(App& app, int64_t nowMs) {
  auto& conn = app.db.connection();
  int count = 0;
  // Each call handles at most 100 documents, and the rest wait for a later call.
  for (const auto& id : store::expiredInTrash(conn, nowMs, 100)) {
    // The database removal is retried as a unit and yields the storage keys, and the files are
    // deleted only after it returns.
    const auto keys = conn.retrying([&] { return store::remove(conn, id); });
    for (const auto& key : keys) files::remove(app.settings, key);
    ++count;
  }
  return count;
}

}  // namespace tesela::modules::documents
