/*
 * Writes one audit_log row per call through a cached prepared statement, with a fresh id, the
 * request's timestamp and client address.
 */
#include "http/audit.h"

#include "core/crypto.h"
#include "db/database.h"
#include "http/api.h"

namespace tesela::http {

void audit(db::Connection& conn, const Context& ctx, const std::string& action,
           const std::optional<std::string>& companyId, const std::optional<std::string>& subject,
           const std::optional<std::string>& userId) {
  // A given userId wins; without one the row takes the signed-in person's id, so the request must
  // then have a principal.
  conn.cached("INSERT INTO audit_log (id, at, user_id, company_id, action, subject_id, ip) VALUES (?, ?, ?, ?, ?, ?, ?)")
      ->bindAll(crypto::uuid(), ctx.now, userId ? *userId : ctx.userId(), companyId, action, subject, ctx.ip)
      .run();
}

}  // namespace tesela::http
