/*
 * Makes a notification only after checking the kind, the recipient and the recipient's muted kinds
 * in turn; one row is inserted when all checks pass.
 */
#include <stdexcept>

#include "core/crypto.h"
#include "db/database.h"
#include "modules/notifications/module.h"
#include "modules/notifications/rules.h"
#include "modules/notifications/store.h"

namespace tesela::modules::notifications {

bool notify(db::Connection& conn, const Notice& n, const std::string& causedBy, int64_t nowMs) {
  const Kind* kind = kindOf(n.kind);
  // An unknown kind throws instead of returning false.
  if (!kind) throw std::logic_error("tipo de aviso desconocido: " + n.kind);
  if (n.recipient == causedBy) return false;
  // With a company, the recipient must hold the kind's permission there; without one, being active
  // is enough.
  if (n.companyId ? !store::holds(conn, n.recipient, *n.companyId, kind->permission)
                  : !store::userActive(conn, n.recipient))
    return false;
  // Kinds not marked mutable ignore the muted list.
  if (kind->mutableKind)
    for (const auto& muted : splitKinds(store::preferences(conn, n.recipient).mutedKinds))
      if (muted == kind->key) return false;
  store::Row row{.id = crypto::uuid(), .userId = n.recipient, .kind = kind->key, .title = n.title,
                 .companyId = n.companyId, .body = n.body, .createdAt = nowMs};
  // An unsafe link is dropped, but the notice is still inserted.
  if (n.linkPath && safeLinkPath(*n.linkPath)) row.linkPath = n.linkPath;
  store::insert(conn, row);
  return true;
}

}  // namespace tesela::modules::notifications
