#pragma once
#include <optional>
#include <string>

#include "http/api.h"

namespace tesela::db {
class Connection;
}

namespace tesela::auth {

// The person behind a session token, or nothing when it is unknown, revoked or expired.
// Cookie tokens only open browser sessions and bearer tokens only desktop ones.
std::optional<http::Principal> loadPrincipal(db::Connection& conn, const std::string& token, bool viaCookie,
                                             int64_t now);

// Checks the X-CSRF-Token header against the browser session's stored value.
bool csrfMatches(db::Connection& conn, const std::string& sessionId, const std::string& token);

std::string tokenHash(const std::string& token);

// Administration or authorisation rights, in any company or at corporate level, demand two-step
// verification. Read from the rights themselves on every request, so a role that gains one asks
// for enrolment at once and nothing stale is kept.
bool secondFactorRequired(bool flagged, const http::Principal& p);

}  // namespace tesela::auth
