/*
 * Resolves a session token to a principal and decides whether that principal must enrol a second
 * factor. loadPrincipal hashes the token, reads session and user in one query, builds per-company
 * and corporate permission lists, then passes them to secondFactorRequired, which scans every key
 * with grantsAdministration. csrfMatches compares a hashed header token with the stored hash.
 */
#include "auth/identity.h"

#include <string_view>

#include "core/crypto.h"
#include "db/database.h"

namespace tesela::auth {
namespace {

// Administration is any `admin` action and any change in the corporate administration modules
// (users, roles, organisation); authorisation is `approve`.
bool grantsAdministration(const std::string& key, bool corporate) {
  // Keys split at the first colon: admin_users:update counts only as a corporate key,
  // admin_users:read never counts, and quotes:approve or crm:admin count in either scope.
  const auto colon = key.find(':');
  if (colon == std::string::npos) return false;
  const std::string_view module(key.data(), colon), action(key.data() + colon + 1, key.size() - colon - 1);
  if (action == "admin" || action == "approve") return true;
  return corporate && module.starts_with("admin_") && action != "read";
}

}  // namespace

// The user flag short-circuits; otherwise corporate keys are checked before each membership's
// keys, stopping at the first match.
bool secondFactorRequired(bool flagged, const http::Principal& p) {
  if (flagged) return true;
  for (const auto& k : p.corporatePermissions)
    if (grantsAdministration(k, true)) return true;
  for (const auto& m : p.memberships)
    for (const auto& k : m.permissions)
      if (grantsAdministration(k, false)) return true;
  return false;
}

// Sessions store only this hex SHA-256 digest, so lookups and CSRF checks compare hashes, never
// raw tokens.
std::string tokenHash(const std::string& token) { return crypto::hex(crypto::sha256(token)); }

std::optional<http::Principal> loadPrincipal(db::Connection& conn, const std::string& token, bool viaCookie,
                                             int64_t now) {
  // Empty tokens and tokens over 200 characters are rejected without touching the database.
  if (token.empty() || token.size() > 200) return std::nullopt;
  http::Principal p;
  auto& s = p.session;
  int64_t lastSeen = 0;
  bool flagged = false, enrolled = false;
  {
    auto st = conn.cached(
        "SELECT s.id, s.user_id, s.client_type, s.created_at, s.expires_at, s.verified_at, s.last_seen_at, "
        "u.mfa_required, u.mfa_enrolled_at, u.password_temporary, u.can_use_corporate_view "
        "FROM sessions s JOIN users u ON u.id = s.user_id "
        "WHERE s.token_hash = ? AND s.revoked_at IS NULL AND u.disabled_at IS NULL");
    st->bindAll(tokenHash(token));
    if (!st->step()) return std::nullopt;
    s.id = st->text(0);
    s.userId = st->text(1);
    s.clientType = st->text(2);
    s.createdAt = st->int64(3);
    s.expiresAt = st->int64(4);
    s.verifiedAt = st->int64(5);
    lastSeen = st->int64(6);
    s.viaCookie = viaCookie;
    if (s.expiresAt <= now) return std::nullopt;
    // A cookie token must belong to a web session, and a bearer token to any other client type.
    if (viaCookie != (s.clientType == "web")) return std::nullopt;
    flagged = st->int64(7) != 0;
    enrolled = !st->isNull(8);
    s.passwordChangeRequired = st->int64(9) != 0;
    p.canUseCorporateView = st->int64(10) != 0;
  }

  {
    // The LEFT JOIN keeps a membership without permissions as one row with a null permission;
    // ordering by company lets back() detect each change, so rows (A,x),(A,y),(B,null) give A
    // [x,y] and B [].
    auto perms = conn.cached(
        "SELECT m.company_id, mp.permission FROM memberships m "
        "LEFT JOIN membership_permissions mp ON mp.user_id = m.user_id AND mp.company_id = m.company_id "
        "WHERE m.user_id = ? ORDER BY m.company_id, mp.permission");
    perms->bindAll(s.userId);
    while (perms->step()) {
      std::string company = perms->text(0);
      if (p.memberships.empty() || p.memberships.back().companyId != company) p.memberships.push_back({company, {}});
      if (!perms->isNull(1)) p.memberships.back().permissions.push_back(perms->text(1));
  }
  }
  {
    auto corp = conn.cached("SELECT permission FROM corporate_permissions WHERE user_id = ? ORDER BY permission");
    corp->bindAll(s.userId);
    while (corp->step()) p.corporatePermissions.push_back(corp->text(0));
  }
  // Enrolment is demanded only when mfa_enrolled_at is null and the flag or the rights call for a
  // second factor.
  s.mfaEnrollmentRequired = !enrolled && secondFactorRequired(flagged, p);

  // Last activity is kept to the minute so reads do not turn into a write each. Every read above
  // has ended first: a write from inside an open read cannot wait for another writer and fails
  // at once with "database is locked".
  if (now - lastSeen > 60'000) {
    conn.prepare("UPDATE sessions SET last_seen_at = ? WHERE id = ?").bindAll(now, s.id).run();
  }
  return p;
}

bool csrfMatches(db::Connection& conn, const std::string& sessionId, const std::string& token) {
  if (token.empty() || token.size() > 200) return false;
  auto st = conn.cached("SELECT csrf_hash FROM sessions WHERE id = ?");
  st->bindAll(sessionId);
  if (!st->step() || st->isNull(0)) return false;
  // A missing session or null csrf_hash fails; otherwise two hashes are compared in constant time.
  return crypto::equalConstantTime(st->text(0), tokenHash(token));
}

}  // namespace tesela::auth
