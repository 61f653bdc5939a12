// Two-step verification: the app code's set-up and checks, and recovery codes.
#include <nlohmann/json.hpp>

#include "auth/totp.h"
#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "modules/auth/handlers.h"
#include "modules/auth/rules.h"
#include "modules/auth/texts.h"
#include "modules/auth/wire.h"

namespace tesela::modules::auth {

using http::Context;

namespace {

// Throws a plain runtime_error, not an ApiError, when the key is unset; both sealing and opening
// secrets go through it.
const std::string& totpKey(App& app) {
  if (app.settings.totpKey.empty()) throw std::runtime_error("falta TESELA_TOTP_KEY");
  return app.settings.totpKey;
}

std::string secretOf(App& app, const std::string& sealed) {
  // A sealed value that fails to open is treated as a server fault rather than a wrong code.
  auto plain = crypto::open(totpKey(app), sealed);
  if (!plain) throw std::runtime_error("no se pudo descifrar un secreto de verificación (¿cambió TESELA_TOTP_KEY?)");
  return *plain;
}

void checkCodeLimits(App& app, const Context& ctx, const std::string& userId) {
  // The address is only checked here. The "mfa:" key is counted, and it is the same key that
  // checkSecondFactor counts during sign-in.
  checkLimit(app, addressKey(ctx), app.settings.addressMaxFailures, ctx.now);
  countAttempt(app, "mfa:" + userId, app.settings.loginMaxFailures, ctx.now);
}

[[noreturn]] void codeFailed(App& app, const Context& ctx) {
  // Records the address failure before the request ends with kCodeInvalid.
  app.limiter.fail(addressKey(ctx), ctx.now);
  http::fail(texts::kCodeInvalid);
}

}  // namespace

std::vector<std::string> issueRecoveryCodes(db::Connection& conn, const std::string& userId, int64_t now) {
  std::vector<std::string> codes, hashes;
  // Makes kRecoveryCodeCount (10) codes, each of 10 characters drawn from kRecoveryAlphabet. Only
  // the hashes are stored; the formatted plain codes are returned for this one answer.
  for (int i = 0; i < kRecoveryCodeCount; ++i) {
    const std::string raw = crypto::randomText(10, kRecoveryAlphabet);
    hashes.push_back(crypto::hashCode(raw));
    codes.push_back(formatRecoveryCode(raw));
  }
  // Replacing deletes every earlier code, used or not, so older sets stop working.
  store::replaceRecoveryCodes(conn, userId, hashes, now);
  return codes;
}

bool useRecoveryCode(db::Connection& conn, const std::string& userId, const std::string& typed, int64_t now) {
  // For example, " abcde-fghjk" becomes "ABCDEFGHJK". Anything that is not 10 characters after
  // this is refused without any hashing.
  const std::string code = normalizeRecoveryCode(typed);
  if (code.size() != 10) return false;
  std::optional<std::string> match;
  for (const auto& c : store::unusedRecoveryCodes(conn, userId))
    if (!match && crypto::verifyPassword(c.hash, code)) match = c.id;
  // The conditional update lets only one of two concurrent uses of the same code succeed.
  return match && store::markRecoveryCodeUsed(conn, *match, now);
}

bool useTotpCode(App& app, db::Connection& conn, const store::User& user, const std::string& code, int64_t now) {
  // With no active secret, every code is refused.
  if (!user.totpSecretEnc) return false;
  // The time passed is in seconds. The last used step goes in so that a code from that step or
  // earlier is refused.
  auto step = tesela::auth::verifyTotp(secretOf(app, *user.totpSecretEnc), code, now / 1000, user.totpLastStep);
  return step && store::useTotpStep(conn, user.id, *step);
}

namespace handlers {

void totpEnroll(App& app, Context& ctx) {
  const std::string password = wire::readCurrentPassword(ctx);
  auto& conn = app.db.connection();
  const auto u = currentUser(app, ctx);
  // Enrolled accounts are refused. A repeated enrolment before confirming overwrites the pending
  // secret, so only the newest QR code works.
  if (u.mfaEnrolled) http::fail(texts::kAlreadyEnrolled);
  checkCurrentPassword(app, ctx, u, password);
  // A 20-byte secret is stored sealed as the pending secret; the base32 form goes to the client
  // once.
  const std::string secret = crypto::randomBytes(20);
  conn.transaction([&] { store::setPendingTotp(conn, u.id, crypto::seal(totpKey(app), secret)); });
  const std::string b32 = crypto::base32(secret);
  ctx.reply(200, wire::totpSecret(tesela::auth::otpauthUrl("Tesela", u.email, b32), b32));
}

void totpConfirm(App& app, Context& ctx) {
  const std::string code = wire::readCode(ctx);
  auto& conn = app.db.connection();
  const auto u = currentUser(app, ctx);
  if (u.mfaEnrolled) http::fail(texts::kAlreadyEnrolled);
  if (!u.totpPendingEnc) http::fail(texts::kEnrollmentNotStarted);
  checkCodeLimits(app, ctx, u.id);
  // Last step 0, because a pending secret has never been used.
  const auto step = tesela::auth::verifyTotp(secretOf(app, *u.totpPendingEnc), code, ctx.now / 1000, 0);
  if (!step) codeFailed(app, ctx);
  // Cleared before the transaction, once the code is known to be right.
  app.limiter.clear("mfa:" + u.id);
  const auto codes = conn.transaction([&] {
    // The pending secret becomes active with the confirming step recorded, so this same code
    // cannot then be used again to sign in.
    store::confirmTotp(conn, u.id, *step, ctx.now);
    // Proving the new code is a fresh identity confirmation.
    store::markVerified(conn, ctx.session().id, ctx.now);
    http::audit(conn, ctx, "auth.mfa.enroll", std::nullopt, std::nullopt);
    // The transaction's result is the set of new plain recovery codes, shown once in the answer.
    return issueRecoveryCodes(conn, u.id, ctx.now);
  });
  ctx.reply(200, wire::recoveryCodes(codes));
}

void mfaVerify(App& app, Context& ctx) {
  const std::string code = wire::readCode(ctx);
  auto& conn = app.db.connection();
  const auto u = currentUser(app, ctx);
  if (!u.mfaEnrolled) http::fail(texts::kNotEnrolledToVerify);
  checkCodeLimits(app, ctx, u.id);
  // Only an app code confirms identity here; recovery codes are not accepted on this path.
  if (!useTotpCode(app, conn, u, code, ctx.now)) codeFailed(app, ctx);
  app.limiter.clear("mfa:" + u.id);
  // The session's verified_at moves to now, which is what the step-up checks compare against.
  store::markVerified(conn, ctx.session().id, ctx.now);
  ctx.reply(200, wire::stepUp(app, ctx.now));
}

void recoveryStatus(App& app, Context& ctx) {
  ctx.reply(200, wire::remaining(store::unusedRecoveryCodeCount(app.db.connection(), ctx.userId())));
}

void recoveryRegenerate(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  const auto u = currentUser(app, ctx);
  if (!u.mfaEnrolled) http::fail(texts::kNotEnrolled);
  // The new set replaces the whole previous set; the route requires a recent confirmation.
  const auto codes = issueRecoveryCodes(conn, u.id, ctx.now);
  http::audit(conn, ctx, "auth.recovery_codes.regenerate", std::nullopt, std::nullopt);
  ctx.reply(200, wire::recoveryCodes(codes));
}

}  // namespace handlers
}  // namespace tesela::modules::auth
