/*
 * Handles sign-in by password (with a second factor when enrolled) and by passkey, sign-out, the
 * Me view, password change, and listing and revoking sessions. Both sign-in paths end in
 * openSession, which stores a hashed token, reads the session back through the same loader the
 * request pipeline uses, and answers. Attempts are throttled through app.limiter under string
 * keys: "addr:" plus IP, "login:" plus e-mail, "mfa:" plus user id and "password:" plus user id. A
 * per-person key is counted before its check and cleared only after success. A refused credential
 * or code also records a failure against the address key.
 */
#include "modules/auth/handlers.h"

#include <nlohmann/json.hpp>

#include "auth/identity.h"
#include "core/app.h"
#include "core/crypto.h"
#include "core/text.h"
#include "db/database.h"
#include "http/audit.h"
#include "modules/auth/ceremony.h"
#include "modules/auth/rules.h"
#include "modules/auth/texts.h"
#include "modules/auth/wire.h"

namespace tesela::modules::auth {

using http::Context;

namespace {

// Never returns, so callers can use it as the only branch of an `if`; the wait in seconds goes to
// the client as retryAfterSeconds.
[[noreturn]] void rateLimited(int wait) {
  throw http::ApiError(429, "RATE_LIMITED", "Demasiados intentos. Espera unos minutos.", {{"retryAfterSeconds", wait}});
}

// Verified against when the e-mail is unknown, so both answers take the same time.
const std::string& dummyHash() {
  // Built once, on first use, from random bytes that are never kept. Hashing against it costs
  // about as much as checking a real account. Function-local static initialization runs only once,
  // even with several threads.
  static const std::string hash = crypto::hashPassword(crypto::randomBytes(16));
  return hash;
}

// The app code or a recovery code of an account with two-step verification.
void checkSecondFactor(App& app, const Context& ctx, const store::User& user, const wire::LoginInput& in) {
  auto& conn = app.db.connection();
  // A code counts as given only when present and not blank. When both are given, the app code is
  // used and the recovery code is ignored.
  const bool hasTotp = in.totpCode && !isBlank(*in.totpCode);
  const bool hasRecovery = in.recoveryCode && !isBlank(*in.recoveryCode);
  if (!hasTotp && !hasRecovery) http::fail(texts::kMfaRequired);
  const std::string mfaKey = "mfa:" + user.id;
  // Counted before verifying, so code guessing is throttled even after a correct password. The
  // same "mfa:" key is counted by the set-up and verification handlers, so all of these failures
  // add up together.
  countAttempt(app, mfaKey, app.settings.loginMaxFailures, ctx.now);
  // Both checks write (a used step or a used code), and the login route runs without a request
  // transaction. This short transaction holds only the check.
  const bool ok = conn.transaction([&] {
    return hasTotp ? useTotpCode(app, conn, user, trim(*in.totpCode), ctx.now)
                   : useRecoveryCode(conn, user.id, *in.recoveryCode, ctx.now);
  });
  if (!ok) {
    // A wrong code leaves the "mfa:" count raised and also counts against the address.
    app.limiter.fail(addressKey(ctx), ctx.now);
    http::fail(hasTotp ? texts::kLoginCodeInvalid : texts::kRecoveryCodeInvalid);
  }
  // Only the second-factor key is cleared here; login clears its own account key afterwards.
  app.limiter.clear(mfaKey);
}

}  // namespace

void checkLimit(App& app, const std::string& key, int limit, int64_t now) {
  // Only asks whether the key is blocked; it adds no count. Failures reach the key through
  // limiter.fail.
  if (auto wait = app.limiter.blocked(key, limit, now)) rateLimited(*wait);
}

void countAttempt(App& app, const std::string& key, int limit, int64_t now) {
  // Unlike checkLimit, this adds a count for the key before the caller knows whether the try
  // succeeds.
  if (auto wait = app.limiter.attempt(key, limit, now)) rateLimited(*wait);
}

// The prefix keeps address keys apart from the per-person keys in the same limiter.
std::string addressKey(const Context& ctx) { return "addr:" + ctx.ip; }

store::User currentUser(App& app, const Context& ctx) {
  // Fails with kSessionEnded when no row has the session's user id.
  auto u = store::userById(app.db.connection(), ctx.userId());
  if (!u) http::fail(texts::kSessionEnded);
  return *u;
}

void openSession(App& app, Context& ctx, const store::User& user, const std::string& clientType,
                 const std::optional<std::string>& deviceLabel) {
  auto& conn = app.db.connection();
  const bool web = clientType == "web";
  // The raw token leaves only in the answer or the cookie; the stored row holds its hash.
  const std::string token = crypto::base64url(crypto::randomBytes(32));
  // Only web sessions get a CSRF token, again stored as a hash.
  const std::string csrf = web ? crypto::base64url(crypto::randomBytes(32)) : "";
  // The User-Agent is cut to 300 characters, and an empty header is stored as null.
  const std::string agent = ctx.header("User-Agent").substr(0, 300);
  store::NewSession s{.id = crypto::uuid(), .userId = user.id, .tokenHash = tesela::auth::tokenHash(token),
                      .clientType = clientType, .ip = ctx.ip,
                      .csrfHash = web ? std::optional(tesela::auth::tokenHash(csrf)) : std::nullopt,
                      .deviceLabel = deviceLabel, .userAgent = agent.empty() ? std::nullopt : std::optional(agent),
                      .createdAt = ctx.now, .expiresAt = ctx.now + (web ? kWebSessionMs : kDesktopSessionMs)};
  // The session row and its audit entry are written in one transaction, so one is never committed
  // without the other.
  conn.transaction([&] {
    store::insertSession(conn, s);
    http::audit(conn, ctx, "auth.login", std::nullopt, s.id, user.id);
  });
  if (web) {
    // Converts milliseconds to seconds for the cookie. For web, 7 days gives 604800000 / 1000 =
    // 604800.
    const int64_t maxAge = (s.expiresAt - ctx.now) / 1000;
    ctx.addHeader("Set-Cookie", wire::cookie(ctx, "tsl_session", token, maxAge, true));
    ctx.addHeader("Set-Cookie", wire::cookie(ctx, "tsl_csrf", csrf, maxAge, false));
  }
  // Read back as the pipeline will read it, so the answer's forced steps are the ones enforced.
  const auto opened = tesela::auth::loadPrincipal(conn, token, web, ctx.now);
  // A session that cannot be loaded straight after insert ends the request as an ended session.
  if (!opened) http::fail(texts::kSessionEnded);
  // Desktop clients get the token in the body; web clients get only cookies, so the body carries
  // no token.
  ctx.reply(200, wire::signedIn(opened->session, web ? std::nullopt : std::optional(token)));
}

void checkCurrentPassword(App& app, const Context& ctx, const store::User& u, const std::string& password) {
  // This key is separate from the login key, so failures here do not block sign-in, and they do
  // not count against the address.
  const std::string key = "password:" + u.id;
  countAttempt(app, key, app.settings.loginMaxFailures, ctx.now);
  // A wrong password leaves the count raised; the key is cleared only after a match.
  if (!crypto::verifyPassword(u.passwordHash, password)) http::fail(texts::kCurrentPasswordInvalid);
  app.limiter.clear(key);
}

namespace handlers {

// The order is: check the address without counting, count the account key, look up the user, then
// always verify a hash. An unknown e-mail and a wrong password give the same error and each
// records an address failure.
void login(App& app, Context& ctx) {
  const auto in = wire::readLogin(ctx);
  // The key is the e-mail exactly as readLogin returns it.
  const std::string accountKey = "login:" + in.email;
  checkLimit(app, addressKey(ctx), app.settings.addressMaxFailures, ctx.now);
  countAttempt(app, accountKey, app.settings.loginMaxFailures, ctx.now);
  const auto user = store::userByEmail(app.db.connection(), in.email);
  // Hashing runs even when no user matches, using dummyHash, so the time taken does not reveal
  // whether the account exists.
  const bool passwordOk = crypto::verifyPassword(user ? user->passwordHash : dummyHash(), in.password);
  if (!user || !passwordOk) {
    app.limiter.fail(addressKey(ctx), ctx.now);
    http::fail(texts::kInvalidCredentials);
  }
  // The account key is cleared only after the second factor passes. A correct password followed by
  // a wrong code still leaves the "login:" count raised.
  if (user->mfaEnrolled) checkSecondFactor(app, ctx, *user, in);
  app.limiter.clear(accountKey);
  openSession(app, ctx, *user, in.clientType, in.deviceLabel);
}

void passkeyLoginOptions(App& app, Context& ctx) {
  // The origin is resolved first and reused both for the stored challenge and for the options sent
  // back.
  const std::string origin = ceremony::originOf(app, ctx);
  // This only checks the "passkey:" key; nothing in this handler adds to it.
  checkLimit(app, "passkey:" + ctx.ip, app.settings.addressMaxFailures, ctx.now);
  // A random attempt value goes to the browser as a cookie. The stored challenge is tied to it
  // through attemptChallenge, so only the browser holding the cookie can finish this ceremony.
  const std::string attempt = crypto::base64url(crypto::randomBytes(32));
  const std::string challenge = ceremony::newChallenge(app, ctx, "login", origin, std::nullopt, std::nullopt,
                                                       ceremony::attemptChallenge(app, attempt));
  // The cookie lives as long as the challenge: 5 * 60 * 1000 ms / 1000 = 300 seconds.
  ctx.addHeader("Set-Cookie", ceremony::attemptCookie(ctx, attempt, static_cast<int>(kChallengeMs / 1000)));
  // An empty allow list lets the browser offer any passkey it holds for the site.
  ctx.reply(200, wire::requestOptions(challenge, origin, {}));
}

void passkeyLogin(App& app, Context& ctx) {
  const auto in = wire::readPasskeyLogin(ctx);
  // Called only for its checks; the origin it returns is not used here.
  ceremony::originOf(app, ctx);
  auto& conn = app.db.connection();
  std::optional<std::string> expectedUser;
  // An unknown e-mail still runs the ceremony check so the answer does not tell which exist.
  if (in.email) {
    const auto u = store::userByEmail(conn, *in.email);
    // "-" matches no user id, so an unknown e-mail makes the ceremony fail in the same place as a
    // wrong account.
    expectedUser = u ? u->id : std::string("-");
  }
  const std::string attempt = ctx.cookie(ceremony::kAttemptCookie);
  // Without the attempt cookie nothing can match; an empty expectation still runs the same checks.
  const std::string expected =
      attempt.empty() || attempt.size() > 100 ? std::string("-") : ceremony::attemptChallenge(app, attempt);
  const auto r = conn.transaction(
      [&] { return ceremony::verifyAssertion(app, ctx, *in.credential, "login", std::nullopt, expectedUser, expected); });
  // Reached only after verifyAssertion returns. Max age 0 removes the attempt cookie so it cannot
  // be used again.
  ctx.addHeader("Set-Cookie", ceremony::attemptCookie(ctx, "", 0));
  // The account comes from the verified credential, not from the e-mail in the request.
  auto user = store::userById(conn, r.userId);
  if (!user) http::fail(texts::kSessionEnded);
  openSession(app, ctx, *user, in.clientType, in.deviceLabel);
}

void logout(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  // The session is revoked first, then the audit row, then the notice to anything watching that
  // session.
  store::revokeSession(conn, ctx.session().id, ctx.now);
  http::audit(conn, ctx, "auth.logout", std::nullopt, ctx.session().id);
  http::publishSessionEnded(conn, ctx.session().id);
  // Only cookie sessions get their cookies blanked. A desktop token simply stops working once it
  // is revoked.
  if (ctx.session().viaCookie) {
    ctx.addHeader("Set-Cookie", wire::cookie(ctx, "tsl_session", "", 0, true));
    ctx.addHeader("Set-Cookie", wire::cookie(ctx, "tsl_csrf", "", 0, false));
  }
  ctx.noContent();
}

void me(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto u = currentUser(app, ctx);
  auto companies = store::memberships(conn, u.id);
  // The client gets only whether any unrevoked passkey exists, not how many.
  const bool hasPasskeys = store::passkeyCount(conn, u.id) > 0;
  ctx.reply(200, wire::me(app, ctx, u, std::move(companies), hasPasskeys));
}

void changePassword(App& app, Context& ctx) {
  const auto in = wire::readPasswordChange(ctx);
  auto& conn = app.db.connection();
  const auto u = currentUser(app, ctx);
  // With a second factor the change needs it confirmed recently, like any sensitive change; without
  // one there is nothing to confirm beyond the current password, which the change already checks.
  const bool hasSecondFactor = u.mfaEnrolled || store::passkeyCount(conn, u.id) > 0;
  // The limit is converted to milliseconds in 64 bits before comparing. For example, stepUpSeconds
  // 300 allows 300000 ms since the last confirmation. This check runs before the password check,
  // so a stale session does not use up a password attempt.
  if (hasSecondFactor && ctx.now - ctx.session().verifiedAt > int64_t(app.settings.stepUpSeconds) * 1000)
    http::fail(texts::kRecentConfirmationRequired);
  checkCurrentPassword(app, ctx, u, in.current);
  // The slow hash runs before the transaction opens, keeping the write transaction short.
  const std::string hash = crypto::hashPassword(in.next);
  conn.transaction([&] {
    store::setPassword(conn, u.id, hash);
    // Whoever knew the old password may hold another session: close all but this one.
    store::revokeOtherSessions(conn, u.id, ctx.session().id, ctx.now);
    http::audit(conn, ctx, "auth.password.change", std::nullopt, std::nullopt);
  });
  // Sent after commit, for all of the person's sessions except the current one.
  http::publishUserSessionsEnded(conn, u.id, ctx.session().id);
  ctx.noContent();
}

void listSessions(App& app, Context& ctx) {
  const auto page = http::readPage(ctx);
  std::optional<std::pair<int64_t, std::string>> after;
  // The page cursor is (created_at, id) of the last row shown; with no cursor, the list starts
  // from the newest session.
  if (auto at = page.position<int64_t, std::string>()) after = std::pair(std::get<0>(*at), std::get<1>(*at));
  auto rows = store::openSessions(app.db.connection(), ctx.userId(), ctx.now, after, page.limit);
  ctx.reply(200, wire::sessionsPage(ctx, rows, page.limit));
}

void revokeSession(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  // A session of another person returns nullopt, so it gets the same 404 as a missing one.
  const auto open = store::sessionOpen(conn, ctx.userId(), ctx.params.at("id"));
  if (!open) http::failNotFound();
  // A session that is already revoked still answers 204, with no second audit row or notice.
  if (*open) {
    store::revokeSession(conn, ctx.params.at("id"), ctx.now);
    http::audit(conn, ctx, "auth.session.revoke", std::nullopt, ctx.params.at("id"));
    http::publishSessionEnded(conn, ctx.params.at("id"));
  }
  ctx.noContent();
}

}  // namespace handlers
}  // namespace tesela::modules::auth
