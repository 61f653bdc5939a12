#include "modules/auth/routes.h"

#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "auth/identity.h"
#include "auth/totp.h"
#include "auth/webauthn.h"
#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"

namespace tesela::modules::auth {
namespace {

using http::ApiError;
using http::Context;
using http::Fields;
using http::Operation;
using nlohmann::json;

constexpr int64_t kWebSessionMs = 7LL * 24 * 3600 * 1000;
constexpr int64_t kDesktopSessionMs = 30LL * 24 * 3600 * 1000;
constexpr int64_t kChallengeMs = 5LL * 60 * 1000;
constexpr int kWebAuthnTimeoutMs = 120000;
constexpr std::string_view kRecoveryAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr int kRecoveryCodeCount = 10;

struct UserRow {
  std::string id, email, displayName, timezone, passwordHash, webauthnHandle;
  bool passwordTemporary = false, mfaRequired = false, mfaEnrolled = false, canUseCorporateView = false;
  std::optional<std::string> totpSecretEnc, totpPendingEnc;
  int64_t totpLastStep = 0;
};

const char* kUserColumns =
    "id, email, display_name, timezone, password_hash, webauthn_handle, password_temporary, mfa_required, "
    "mfa_enrolled_at, can_use_corporate_view, totp_secret_enc, totp_pending_enc, totp_last_step";

UserRow readUser(db::Statement& st) {
  UserRow u;
  u.id = st.text(0);
  u.email = st.text(1);
  u.displayName = st.text(2);
  u.timezone = st.text(3);
  u.passwordHash = st.text(4);
  u.webauthnHandle = st.text(5);
  u.passwordTemporary = st.int64(6) != 0;
  u.mfaRequired = st.int64(7) != 0;
  u.mfaEnrolled = !st.isNull(8);
  u.canUseCorporateView = st.int64(9) != 0;
  u.totpSecretEnc = st.optionalText(10);
  u.totpPendingEnc = st.optionalText(11);
  u.totpLastStep = st.int64(12);
  return u;
}

std::optional<UserRow> userByEmail(db::Connection& conn, const std::string& email) {
  auto st = conn.prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE email = ? AND disabled_at IS NULL");
  st.bindAll(email);
  if (!st.step()) return std::nullopt;
  return readUser(st);
}

UserRow userById(db::Connection& conn, const std::string& id) {
  auto st = conn.cached(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
  st->bindAll(id);
  if (!st->step()) throw ApiError(401, "UNAUTHENTICATED", "Tu sesión terminó. Vuelve a iniciar sesión.");
  return readUser(*st);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Verified against when the e-mail is unknown, so both answers take the same time.
const std::string& dummyHash() {
  static const std::string hash = crypto::hashPassword(crypto::randomBytes(16));
  return hash;
}

void audit(db::Connection& conn, const Context& ctx, const std::string& userId, const std::string& action,
           const std::optional<std::string>& subject = std::nullopt) {
  conn.prepare("INSERT INTO audit_log (id, at, user_id, company_id, action, subject_id, ip) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bindAll(crypto::uuid(), ctx.now, userId, ctx.companyId, action, subject, ctx.ip)
      .run();
}

[[noreturn]] void tooMany(int seconds) {
  throw ApiError(429, "RATE_LIMITED", "Demasiados intentos. Espera unos minutos.", {{"retryAfterSeconds", seconds}});
}

void checkLimit(App& app, const std::string& key, int limit, int64_t now) {
  if (auto wait = app.limiter.blocked(key, limit, now)) tooMany(*wait);
}

std::string addressKey(const Context& ctx) { return "addr:" + ctx.ip; }

std::string secretOf(App& app, const std::string& sealed) {
  if (app.settings.totpKey.empty()) throw std::runtime_error("falta TESELA_TOTP_KEY");
  auto plain = crypto::open(app.settings.totpKey, sealed);
  if (!plain) throw std::runtime_error("no se pudo descifrar un secreto de verificación (¿cambió TESELA_TOTP_KEY?)");
  return *plain;
}

std::string sealSecret(App& app, const std::string& secret) {
  if (app.settings.totpKey.empty()) throw std::runtime_error("falta TESELA_TOTP_KEY");
  return crypto::seal(app.settings.totpKey, secret);
}

std::vector<std::string> issueRecoveryCodes(db::Connection& conn, const std::string& userId, int64_t now) {
  conn.prepare("DELETE FROM recovery_codes WHERE user_id = ?").bindAll(userId).run();
  std::vector<std::string> codes;
  auto insert = conn.prepare("INSERT INTO recovery_codes (id, user_id, code_hash, created_at) VALUES (?, ?, ?, ?)");
  for (int i = 0; i < kRecoveryCodeCount; ++i) {
    std::string raw = crypto::randomText(10, kRecoveryAlphabet);
    insert.bindAll(crypto::uuid(), userId, crypto::hashCode(raw), now).run();
    insert.reset();
    codes.push_back(raw.substr(0, 5) + "-" + raw.substr(5));
  }
  return codes;
}

// Marks the matching unused recovery code as used; false when none matches.
bool useRecoveryCode(db::Connection& conn, const std::string& userId, const std::string& typed, int64_t now) {
  std::string code = normalizeRecoveryCode(typed);
  if (code.size() != 10) return false;
  auto st = conn.prepare("SELECT id, code_hash FROM recovery_codes WHERE user_id = ? AND used_at IS NULL");
  st.bindAll(userId);
  std::optional<std::string> match;
  while (st.step())
    if (!match && crypto::verifyPassword(st.text(1), code)) match = st.text(0);
  if (!match) return false;
  conn.prepare("UPDATE recovery_codes SET used_at = ? WHERE id = ? AND used_at IS NULL").bindAll(now, *match).run();
  return conn.changes() == 1;
}

// Checks an app code against the active secret and records its step so it never works twice.
bool useTotpCode(App& app, db::Connection& conn, const UserRow& user, const std::string& code, int64_t now) {
  if (!user.totpSecretEnc) return false;
  auto step = tesela::auth::verifyTotp(secretOf(app, *user.totpSecretEnc), code, now / 1000, user.totpLastStep);
  if (!step) return false;
  // The condition on the stored step makes two concurrent uses of one code race to a single winner.
  conn.prepare("UPDATE users SET totp_last_step = ? WHERE id = ? AND totp_last_step < ?")
      .bindAll(*step, user.id, *step)
      .run();
  return conn.changes() == 1;
}

json sessionFlags(const UserRow& u) {
  return {{"mfaEnrollmentRequired", u.mfaRequired && !u.mfaEnrolled}, {"passwordChangeRequired", u.passwordTemporary}};
}

// Secure whenever the browser reached us over HTTPS (directly or through a proxy that says so);
// plain http://localhost keeps working in development.
bool overHttps(const Context& ctx) {
  return ctx.origin.rfind("https://", 0) == 0 || ctx.req.get_header_value("X-Forwarded-Proto") == "https";
}

std::string cookie(const Context& ctx, const std::string& name, const std::string& value, int64_t maxAgeSeconds,
                   bool httpOnly) {
  return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAgeSeconds) + "; SameSite=Lax" +
         (httpOnly ? "; HttpOnly" : "") + (overHttps(ctx) ? "; Secure" : "");
}

// Opens a session for `user` and answers the sign-in body (token for desktop, cookies for web).
void openSession(App& app, Context& ctx, const UserRow& user, const std::string& clientType,
                 const std::optional<std::string>& deviceLabel) {
  auto& conn = app.db.connection();
  const bool web = clientType == "web";
  const std::string id = crypto::uuid();
  const std::string token = crypto::base64url(crypto::randomBytes(32));
  const std::string csrf = web ? crypto::base64url(crypto::randomBytes(32)) : "";
  const int64_t expires = ctx.now + (web ? kWebSessionMs : kDesktopSessionMs);
  std::string agent = ctx.req.get_header_value("User-Agent").substr(0, 300);
  conn.transaction([&] {
    conn.prepare(
            "INSERT INTO sessions (id, user_id, token_hash, csrf_hash, client_type, device_label, user_agent, ip, "
            "created_at, last_seen_at, expires_at, verified_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(id, user.id, tesela::auth::tokenHash(token),
                 web ? std::optional<std::string>(tesela::auth::tokenHash(csrf)) : std::nullopt, clientType,
                 deviceLabel, agent.empty() ? std::nullopt : std::optional<std::string>(agent), ctx.ip, ctx.now,
                 ctx.now, expires, ctx.now)
        .run();
    audit(conn, ctx, user.id, "auth.login", id);
  });
  json body = {{"sessionId", id}, {"clientType", clientType}, {"expiresAt", isoUtc(expires)}};
  body.update(sessionFlags(user));
  if (web) {
    const int64_t maxAge = (expires - ctx.now) / 1000;
    ctx.res.set_header("Set-Cookie", cookie(ctx, "tsl_session", token, maxAge, true));
    ctx.res.set_header("Set-Cookie", cookie(ctx, "tsl_csrf", csrf, maxAge, false));
  } else {
    body["token"] = token;
  }
  ctx.reply(200, body);
}

json passkeyJson(db::Statement& st, int offset = 0) {
  return {{"id", st.text(offset)},
          {"deviceName", st.text(offset + 1)},
          {"backedUp", st.int64(offset + 2) != 0},
          {"createdAt", isoUtc(st.int64(offset + 3))},
          {"lastUsedAt", st.isNull(offset + 4) ? json(nullptr) : json(isoUtc(st.int64(offset + 4)))},
          {"version", st.int64(offset + 5)}};
}
const char* kPasskeyColumns = "id, device_name, backed_up, created_at, last_used_at, version";

// ---- WebAuthn ceremonies -------------------------------------------------------------------

std::string rpIdOf(const std::string& origin) {
  size_t scheme = origin.find("://");
  std::string host = scheme == std::string::npos ? origin : origin.substr(scheme + 3);
  if (!host.empty() && host.front() == '[') return host.substr(0, host.find(']') + 1);
  return host.substr(0, host.find(':'));
}

// The browser origin a ceremony is bound to: only the web origins, never the desktop host.
std::string ceremonyOrigin(App& app, const Context& ctx) {
  if (ctx.origin.empty() || !app.isWebOrigin(ctx.origin))
    throw ApiError(400, "PASSKEYS_UNAVAILABLE",
                   "Las llaves de acceso solo se pueden usar desde la dirección web de Tesela.");
  return ctx.origin;
}

std::string newChallenge(App& app, const Context& ctx, const std::string& purpose, const std::string& origin,
                         const std::optional<std::string>& sessionId, const std::optional<std::string>& userId,
                         const std::optional<std::string>& fixed = std::nullopt) {
  auto& conn = app.db.connection();
  std::string challenge = fixed ? *fixed : crypto::base64url(crypto::randomBytes(32));
  conn.transaction([&] {
    conn.prepare("DELETE FROM webauthn_challenges WHERE expires_at < ?").bindAll(ctx.now).run();
    conn.prepare(
            "INSERT INTO webauthn_challenges (challenge, purpose, session_id, user_id, origin, rp_id, created_at, "
            "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(challenge, purpose, sessionId, userId, origin, rpIdOf(origin), ctx.now, ctx.now + kChallengeMs)
        .run();
  });
  return challenge;
}

[[noreturn]] void passkeyInvalid(const std::string& message = "No se pudo verificar la llave de acceso.") {
  throw ApiError(400, "PASSKEY_INVALID", message);
}

// A passkey sign-in is bound to the browser that asked for its options: the challenge is derived
// from a random attempt token kept in an HTTP-only cookie, so only that browser can answer it.
constexpr const char* kAttemptCookie = "tsl_passkey";
constexpr const char* kAttemptPath = "/api/v1/auth/passkeys/login";

std::string attemptChallenge(App& app, const std::string& attempt) {
  if (app.settings.totpKey.empty()) throw std::runtime_error("falta TESELA_TOTP_KEY");
  return crypto::base64url(crypto::hmacSha256(app.settings.totpKey, std::string("passkey-login\n") + attempt));
}

std::string attemptCookie(const Context& ctx, const std::string& value, int maxAgeSeconds) {
  return std::string(kAttemptCookie) + "=" + value + "; Path=" + kAttemptPath + "; Max-Age=" +
         std::to_string(maxAgeSeconds) + "; SameSite=Strict; HttpOnly" +
         (ctx.origin.rfind("https://", 0) == 0 ? "; Secure" : "");
}

struct ClientData {
  std::string raw;
  std::string type, challenge, origin;
};

ClientData readClientData(const json& response) {
  auto it = response.find("clientDataJSON");
  if (it == response.end() || !it->is_string()) passkeyInvalid();
  auto raw = crypto::fromBase64url(it->get<std::string>());
  if (!raw) passkeyInvalid();
  json parsed = json::parse(*raw, nullptr, false);
  if (!parsed.is_object() || !parsed.value("type", json()).is_string() ||
      !parsed.value("challenge", json()).is_string() || !parsed.value("origin", json()).is_string())
    passkeyInvalid();
  if (parsed.value("crossOrigin", false) == true) passkeyInvalid();
  return {*raw, parsed["type"], parsed["challenge"], parsed["origin"]};
}

struct Challenge {
  std::string origin, rpId;
};

// Takes the challenge out of circulation (single use) whatever the outcome of the ceremony.
Challenge consumeChallenge(App& app, const Context& ctx, const std::string& challenge, const std::string& purpose,
                           const std::optional<std::string>& sessionId) {
  auto& conn = app.db.connection();
  return conn.transaction([&] {
    auto st = conn.prepare(
        "SELECT origin, rp_id, session_id, expires_at, used_at FROM webauthn_challenges "
        "WHERE challenge = ? AND purpose = ?");
    st.bindAll(challenge, purpose);
    if (!st.step() || !st.isNull(4) || st.int64(3) <= ctx.now ||
        (sessionId && st.optionalText(2) != sessionId))
      passkeyInvalid("La verificación de la llave de acceso caducó. Inténtalo de nuevo.");
    Challenge c{st.text(0), st.text(1)};
    conn.prepare("UPDATE webauthn_challenges SET used_at = ? WHERE challenge = ?").bindAll(ctx.now, challenge).run();
    return c;
  });
}

std::string requiredB64(const json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || !it->is_string()) passkeyInvalid();
  auto raw = crypto::fromBase64url(it->get<std::string>());
  if (!raw || raw->empty()) passkeyInvalid();
  return *raw;
}

struct AssertionResult {
  std::string passkeyId, userId;
};

// Verifies a WebAuthn assertion against a stored passkey and the challenge it answers.
AssertionResult verifyAssertion(App& app, Context& ctx, const json& credential, const std::string& purpose,
                                const std::optional<std::string>& sessionId,
                                const std::optional<std::string>& expectedUser,
                                const std::optional<std::string>& expectedChallenge = std::nullopt) {
  checkLimit(app, "passkey:" + ctx.ip, app.settings.addressMaxFailures, ctx.now);
  auto fail = [&](const std::string& message) {
    app.limiter.fail("passkey:" + ctx.ip, ctx.now);
    passkeyInvalid(message);
  };
  if (!credential.is_object() || !credential.contains("response") || !credential["response"].is_object())
    fail("No se pudo verificar la llave de acceso.");
  const json& response = credential["response"];
  ClientData client = readClientData(response);
  if (client.type != "webauthn.get") fail("No se pudo verificar la llave de acceso.");
  if (expectedChallenge && !crypto::equalConstantTime(*expectedChallenge, client.challenge))
    fail("La verificación de la llave de acceso caducó. Inténtalo de nuevo.");
  Challenge challenge = consumeChallenge(app, ctx, client.challenge, purpose, sessionId);
  if (client.origin != challenge.origin) fail("La llave de acceso se usó desde otra dirección.");

  std::string credentialId = requiredB64(credential, "id");
  std::string authData = requiredB64(response, "authenticatorData");
  std::string signature = requiredB64(response, "signature");

  auto& conn = app.db.connection();
  auto st = conn.prepare(
      "SELECT p.id, p.user_id, p.public_key, p.rp_id, p.sign_count, u.webauthn_handle FROM passkeys p "
      "JOIN users u ON u.id = p.user_id WHERE p.credential_id = ? AND p.revoked_at IS NULL AND u.disabled_at IS NULL");
  st.bindAll(crypto::base64url(credentialId));
  if (!st.step()) fail("Esta llave de acceso no está registrada en Tesela.");
  AssertionResult result{st.text(0), st.text(1)};
  const std::string cose = *crypto::fromBase64url(st.text(2));
  const std::string rpId = st.text(3);
  const int64_t storedCount = st.int64(4);
  const std::string handle = st.text(5);
  if (expectedUser && *expectedUser != result.userId) fail("Esta llave de acceso no es de esta cuenta.");
  if (rpId != challenge.rpId) fail("La llave de acceso se usó desde otra dirección.");
  if (response.contains("userHandle") && response["userHandle"].is_string() &&
      !response["userHandle"].get<std::string>().empty()) {
    auto given = crypto::fromBase64url(response["userHandle"].get<std::string>());
    if (!given || crypto::base64url(*given) != handle) fail("Esta llave de acceso no es de esta cuenta.");
  }

  tesela::auth::webauthn::AuthenticatorData data;
  std::string error;
  if (!tesela::auth::webauthn::parseAuthenticatorData(authData, data, error)) fail("No se pudo verificar la llave de acceso.");
  if (!crypto::equalConstantTime(data.rpIdHash, crypto::sha256(rpId))) fail("La llave de acceso se usó desde otra dirección.");
  using tesela::auth::webauthn::UserPresent;
  using tesela::auth::webauthn::UserVerified;
  if (!(data.flags & UserPresent) || !(data.flags & UserVerified))
    fail("Tu equipo no confirmó que eres tú (rostro, huella o PIN).");
  if (!tesela::auth::webauthn::verifySignature(cose, authData + crypto::sha256(client.raw), signature))
    fail("No se pudo verificar la llave de acceso.");
  // A counter that does not advance means a copied authenticator; zero means the authenticator keeps none.
  if ((data.signCount != 0 || storedCount != 0) && int64_t(data.signCount) <= storedCount)
    fail("Esta llave de acceso parece duplicada; quítala y regístrala de nuevo.");

  conn.prepare("UPDATE passkeys SET sign_count = ?, last_used_at = ? WHERE id = ?")
      .bindAll(int64_t(data.signCount), ctx.now, result.passkeyId)
      .run();
  app.limiter.clear("passkey:" + ctx.ip);
  return result;
}

json stepUpBody(App& app, int64_t verifiedAt) {
  return {{"stepUpValidUntil", isoUtc(verifiedAt + int64_t(app.settings.stepUpSeconds) * 1000)}};
}

// ---- Handlers --------------------------------------------------------------------------------

void login(App& app, Context& ctx) {
  Fields f(ctx.body());
  std::string email = lower(trim(f.text("email", 254)));
  std::string password = f.text("password", 1024);
  std::string clientType = f.oneOf("clientType", {"web", "desktop"});
  auto deviceLabel = f.optionalText("deviceLabel", 120);
  auto totpCode = f.optionalText("totpCode", 16);
  auto recoveryCode = f.optionalText("recoveryCode", 32);
  f.done();

  const std::string accountKey = "login:" + email;
  checkLimit(app, accountKey, app.settings.loginMaxFailures, ctx.now);
  checkLimit(app, addressKey(ctx), app.settings.addressMaxFailures, ctx.now);

  auto& conn = app.db.connection();
  auto user = userByEmail(conn, email);
  bool passwordOk = crypto::verifyPassword(user ? user->passwordHash : dummyHash(), password);
  if (!user || !passwordOk) {
    app.limiter.fail(accountKey, ctx.now);
    app.limiter.fail(addressKey(ctx), ctx.now);
    throw ApiError(401, "INVALID_CREDENTIALS", "Correo o contraseña incorrectos.");
  }

  if (user->mfaEnrolled) {
    const bool hasTotp = totpCode && !trim(*totpCode).empty();
    const bool hasRecovery = recoveryCode && !trim(*recoveryCode).empty();
    if (!hasTotp && !hasRecovery)
      throw ApiError(401, "MFA_REQUIRED", "Escribe el código de tu aplicación de autenticación.");
    const std::string mfaKey = "mfa:" + user->id;
    checkLimit(app, mfaKey, app.settings.loginMaxFailures, ctx.now);
    bool ok = conn.transaction([&] {
      return hasTotp ? useTotpCode(app, conn, *user, trim(*totpCode), ctx.now)
                     : useRecoveryCode(conn, user->id, *recoveryCode, ctx.now);
    });
    if (!ok) {
      app.limiter.fail(mfaKey, ctx.now);
      app.limiter.fail(addressKey(ctx), ctx.now);
      throw ApiError(400, "MFA_INVALID",
                     hasTotp ? "El código de verificación no es válido."
                             : "Ese código de recuperación no es válido o ya se usó.");
    }
    app.limiter.clear(mfaKey);
  }
  app.limiter.clear(accountKey);
  openSession(app, ctx, *user, clientType, deviceLabel);
}

void passkeyLoginOptions(App& app, Context& ctx) {
  std::string origin = ceremonyOrigin(app, ctx);
  checkLimit(app, "passkey:" + ctx.ip, app.settings.addressMaxFailures, ctx.now);
  const std::string attempt = crypto::base64url(crypto::randomBytes(32));
  std::string challenge =
      newChallenge(app, ctx, "login", origin, std::nullopt, std::nullopt, attemptChallenge(app, attempt));
  ctx.res.set_header("Set-Cookie", attemptCookie(ctx, attempt, static_cast<int>(kChallengeMs / 1000)));
  ctx.reply(200, {{"options",
                   {{"challenge", challenge},
                    {"rpId", rpIdOf(origin)},
                    {"timeout", kWebAuthnTimeoutMs},
                    {"userVerification", "required"},
                    {"allowCredentials", json::array()}}}});
}

void passkeyLogin(App& app, Context& ctx) {
  Fields f(ctx.body());
  const json* credential = f.object("response");
  std::string clientType = f.oneOf("clientType", {"web", "desktop"});
  auto deviceLabel = f.optionalText("deviceLabel", 120);
  auto email = f.optionalText("email", 254);
  f.done();
  ceremonyOrigin(app, ctx);
  std::optional<std::string> expectedUser;
  auto& conn = app.db.connection();
  if (email && !trim(*email).empty()) {
    auto u = userByEmail(conn, lower(trim(*email)));
    // An unknown e-mail still runs the ceremony check so the answer does not tell which exist.
    expectedUser = u ? u->id : std::string("-");
  }
  const std::string attempt = http::cookieValue(ctx.req, kAttemptCookie);
  // Without the attempt cookie nothing can match; an empty expectation still runs the same checks.
  const std::string expected = attempt.empty() || attempt.size() > 100 ? std::string("-") : attemptChallenge(app, attempt);
  AssertionResult r = conn.transaction(
      [&] { return verifyAssertion(app, ctx, *credential, "login", std::nullopt, expectedUser, expected); });
  ctx.res.set_header("Set-Cookie", attemptCookie(ctx, "", 0));
  openSession(app, ctx, userById(conn, r.userId), clientType, deviceLabel);
}

void logout(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  conn.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL")
      .bindAll(ctx.now, ctx.session().id)
      .run();
  audit(conn, ctx, ctx.userId(), "auth.logout", ctx.session().id);
  if (ctx.session().viaCookie) {
    ctx.res.set_header("Set-Cookie", cookie(ctx, "tsl_session", "", 0, true));
    ctx.res.set_header("Set-Cookie", cookie(ctx, "tsl_csrf", "", 0, false));
  }
  ctx.noContent();
}

void me(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  UserRow u = userById(conn, ctx.userId());
  const auto& p = *ctx.principal;
  json companies = json::array();
  auto st = conn.cached(
      "SELECT c.id, c.name, c.code, c.slug, c.color, m.role FROM memberships m JOIN companies c ON c.id = m.company_id "
      "WHERE m.user_id = ? ORDER BY c.name, c.id");
  st->bindAll(u.id);
  // The keys are moved out of the session's access list: a direction account holds hundreds.
  auto keysOf = [](std::vector<std::string>& keys) {
    json out = json::array();
    for (auto& k : keys) out.push_back(std::move(k));
    return out;
  };
  while (st->step()) {
    http::Membership* m = nullptr;
    for (auto& candidate : ctx.principal->memberships)
      if (candidate.companyId == st->text(0)) m = &candidate;
    json company = {{"id", st->text(0)},
                    {"name", st->text(1)},
                    {"code", st->text(2)},
                    {"slug", st->text(3)},
                    {"uiColor", lower(st->text(4))},
                    {"role", st->text(5)}};
    std::vector<std::string> none;
    company["permissions"] = keysOf(m ? m->permissions : none);
    companies.push_back(std::move(company));
  }
  auto pk = conn.cached("SELECT COUNT(*) FROM passkeys WHERE user_id = ? AND revoked_at IS NULL");
  pk->bindAll(u.id);
  pk->step();
  const int64_t validUntil = p.session.verifiedAt + int64_t(app.settings.stepUpSeconds) * 1000;
  json session = {{"id", p.session.id},
                  {"clientType", p.session.clientType},
                  {"stepUpValidUntil", validUntil > ctx.now ? json(isoUtc(validUntil)) : json(nullptr)}};
  session.update(sessionFlags(u));
  const bool hasPasskeys = pk->int64(0) > 0;
  // Built by moving the parts in: an initializer list would copy every permission key again.
  json body = json::object();
  body["user"] = {{"id", u.id},
                  {"displayName", u.displayName},
                  {"email", u.email},
                  {"timezone", u.timezone},
                  {"mfaEnrolled", u.mfaEnrolled},
                  {"mfaRequired", u.mfaRequired}};
  body["session"] = std::move(session);
  body["companies"] = std::move(companies);
  body["permissions"] = json::object();
  body["permissions"]["corporate"] = keysOf(ctx.principal->corporatePermissions);
  body["canUseCorporateView"] = p.canUseCorporateView;
  body["hasPasskeys"] = hasPasskeys;
  ctx.reply(200, std::move(body));
}

void checkCurrentPassword(App& app, Context& ctx, const UserRow& u, const std::string& password) {
  const std::string key = "password:" + u.id;
  checkLimit(app, key, app.settings.loginMaxFailures, ctx.now);
  if (!crypto::verifyPassword(u.passwordHash, password)) {
    app.limiter.fail(key, ctx.now);
    throw ApiError(403, "CURRENT_PASSWORD_INVALID", "La contraseña actual no es correcta.");
  }
  app.limiter.clear(key);
}

void totpEnroll(App& app, Context& ctx) {
  Fields f(ctx.body());
  std::string password = f.text("currentPassword", 1024);
  f.done();
  auto& conn = app.db.connection();
  UserRow u = userById(conn, ctx.userId());
  if (u.mfaEnrolled)
    throw ApiError(409, "MFA_ALREADY_ENROLLED", "La verificación en dos pasos ya está activa en tu cuenta.");
  checkCurrentPassword(app, ctx, u, password);
  std::string secret = crypto::randomBytes(20);
  conn.transaction([&] {
    conn.prepare("UPDATE users SET totp_pending_enc = ? WHERE id = ?").bindAll(sealSecret(app, secret), u.id).run();
  });
  std::string b32 = crypto::base32(secret);
  ctx.reply(200, {{"otpauthUrl", tesela::auth::otpauthUrl("Tesela", u.email, b32)}, {"secret", b32}});
}

void codeCheckLimit(App& app, Context& ctx, const std::string& userId) {
  checkLimit(app, "mfa:" + userId, app.settings.loginMaxFailures, ctx.now);
  checkLimit(app, addressKey(ctx), app.settings.addressMaxFailures, ctx.now);
}

[[noreturn]] void codeFailed(App& app, Context& ctx, const std::string& userId) {
  app.limiter.fail("mfa:" + userId, ctx.now);
  app.limiter.fail(addressKey(ctx), ctx.now);
  throw ApiError(400, "MFA_INVALID", "El código no es válido. Revisa la hora de tu dispositivo.");
}

void totpConfirm(App& app, Context& ctx) {
  Fields f(ctx.body());
  std::string code = trim(f.text("code", 16));
  f.done();
  auto& conn = app.db.connection();
  UserRow u = userById(conn, ctx.userId());
  if (u.mfaEnrolled)
    throw ApiError(409, "MFA_ALREADY_ENROLLED", "La verificación en dos pasos ya está activa en tu cuenta.");
  if (!u.totpPendingEnc)
    throw ApiError(409, "MFA_ENROLLMENT_NOT_STARTED", "Primero confirma tu contraseña para generar la clave.");
  codeCheckLimit(app, ctx, u.id);
  auto step = tesela::auth::verifyTotp(secretOf(app, *u.totpPendingEnc), code, ctx.now / 1000, 0);
  if (!step) codeFailed(app, ctx, u.id);
  app.limiter.clear("mfa:" + u.id);
  conn.prepare(
          "UPDATE users SET totp_secret_enc = totp_pending_enc, totp_pending_enc = NULL, totp_last_step = ?, "
          "mfa_enrolled_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(*step, ctx.now, u.id)
      .run();
  // Proving the new code is a fresh identity confirmation.
  conn.prepare("UPDATE sessions SET verified_at = ? WHERE id = ?").bindAll(ctx.now, ctx.session().id).run();
  auto codes = issueRecoveryCodes(conn, u.id, ctx.now);
  audit(conn, ctx, u.id, "auth.mfa.enroll");
  ctx.reply(200, {{"recoveryCodes", codes}});
}

void mfaVerify(App& app, Context& ctx) {
  Fields f(ctx.body());
  std::string code = trim(f.text("code", 16));
  f.done();
  auto& conn = app.db.connection();
  UserRow u = userById(conn, ctx.userId());
  if (!u.mfaEnrolled)
    throw ApiError(400, "MFA_NOT_ENROLLED", "La verificación en dos pasos no está activa en tu cuenta.");
  codeCheckLimit(app, ctx, u.id);
  if (!useTotpCode(app, conn, u, code, ctx.now)) codeFailed(app, ctx, u.id);
  app.limiter.clear("mfa:" + u.id);
  conn.prepare("UPDATE sessions SET verified_at = ? WHERE id = ?").bindAll(ctx.now, ctx.session().id).run();
  ctx.reply(200, stepUpBody(app, ctx.now));
}

void recoveryStatus(App& app, Context& ctx) {
  auto st = app.db.connection().prepare("SELECT COUNT(*) FROM recovery_codes WHERE user_id = ? AND used_at IS NULL");
  st.bindAll(ctx.userId());
  st.step();
  ctx.reply(200, {{"remaining", st.int64(0)}});
}

void recoveryRegenerate(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  UserRow u = userById(conn, ctx.userId());
  if (!u.mfaEnrolled)
    throw ApiError(409, "MFA_NOT_ENROLLED", "La verificación en dos pasos no está activa en tu cuenta.");
  auto codes = issueRecoveryCodes(conn, u.id, ctx.now);
  audit(conn, ctx, u.id, "auth.recovery_codes.regenerate");
  ctx.reply(200, {{"recoveryCodes", codes}});
}

void listPasskeys(App& app, Context& ctx) {
  auto st = app.db.connection().prepare(std::string("SELECT ") + kPasskeyColumns +
                                        " FROM passkeys WHERE user_id = ? AND revoked_at IS NULL "
                                        "ORDER BY created_at DESC, id DESC");
  st.bindAll(ctx.userId());
  json items = json::array();
  while (st.step()) items.push_back(passkeyJson(st));
  ctx.reply(200, {{"items", items}});
}

void registrationOptions(App& app, Context& ctx) {
  std::string origin = ceremonyOrigin(app, ctx);
  auto& conn = app.db.connection();
  UserRow u = userById(conn, ctx.userId());
  json exclude = json::array();
  auto st = conn.prepare("SELECT credential_id FROM passkeys WHERE user_id = ? AND revoked_at IS NULL");
  st.bindAll(u.id);
  while (st.step()) exclude.push_back({{"id", st.text(0)}, {"type", "public-key"}});
  std::string challenge = newChallenge(app, ctx, "register", origin, ctx.session().id, u.id);
  ctx.reply(200, {{"options",
                   {{"challenge", challenge},
                    {"rp", {{"id", rpIdOf(origin)}, {"name", "Tesela"}}},
                    {"user", {{"id", u.webauthnHandle}, {"name", u.email}, {"displayName", u.displayName}}},
                    {"pubKeyCredParams",
                     {{{"type", "public-key"}, {"alg", tesela::auth::webauthn::kAlgES256}},
                      {{"type", "public-key"}, {"alg", tesela::auth::webauthn::kAlgRS256}}}},
                    {"timeout", kWebAuthnTimeoutMs},
                    {"attestation", "none"},
                    {"excludeCredentials", exclude},
                    {"authenticatorSelection",
                     {{"residentKey", "required"}, {"requireResidentKey", true}, {"userVerification", "required"}}}}}});
}

void registerPasskey(App& app, Context& ctx) {
  Fields f(ctx.body());
  const json* credential = f.object("response");
  std::string name = trim(f.text("deviceName", 80));
  f.done();
  if (name.empty()) http::failValidation({{"deviceName", "Este campo es obligatorio."}});
  if (!credential->contains("response") || !(*credential)["response"].is_object()) passkeyInvalid();
  const json& response = (*credential)["response"];
  ClientData client = readClientData(response);
  if (client.type != "webauthn.create") passkeyInvalid();
  Challenge challenge = consumeChallenge(app, ctx, client.challenge, "register", ctx.session().id);
  if (client.origin != challenge.origin) passkeyInvalid("La llave de acceso se creó desde otra dirección.");
  std::string credentialId = requiredB64(*credential, "id");
  std::string attestation = requiredB64(response, "attestationObject");
  std::string fmt, error;
  tesela::auth::webauthn::AuthenticatorData data;
  if (!tesela::auth::webauthn::parseAttestationObject(attestation, fmt, data, error)) passkeyInvalid();
  if (!crypto::equalConstantTime(data.rpIdHash, crypto::sha256(challenge.rpId)))
    passkeyInvalid("La llave de acceso se creó desde otra dirección.");
  using namespace tesela::auth::webauthn;
  if (!(data.flags & UserPresent) || !(data.flags & UserVerified))
    passkeyInvalid("Tu equipo no confirmó que eres tú (rostro, huella o PIN).");
  if (data.credentialId != credentialId) passkeyInvalid();
  int alg = coseAlgorithm(data.publicKeyCose);
  if (alg == 0) passkeyInvalid("Este tipo de llave de acceso no es compatible.");

  auto& conn = app.db.connection();
  const std::string credentialB64 = crypto::base64url(credentialId);
  auto exists = conn.prepare("SELECT 1 FROM passkeys WHERE credential_id = ?");
  exists.bindAll(credentialB64);
  if (exists.step()) throw ApiError(409, "PASSKEY_ALREADY_REGISTERED", "Esta llave de acceso ya está registrada.");
  std::optional<std::string> transports;
  if (response.contains("transports") && response["transports"].is_array()) transports = response["transports"].dump();
  const std::string id = crypto::uuid();
  conn.prepare(
          "INSERT INTO passkeys (id, user_id, credential_id, public_key, algorithm, rp_id, sign_count, device_name, "
          "backed_up, transports, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(id, ctx.userId(), credentialB64, crypto::base64url(data.publicKeyCose), alg, challenge.rpId,
               int64_t(data.signCount), name, (data.flags & BackedUp) != 0, transports, ctx.now)
      .run();
  audit(conn, ctx, ctx.userId(), "auth.passkey.register", id);
  auto st = conn.prepare(std::string("SELECT ") + kPasskeyColumns + " FROM passkeys WHERE id = ?");
  st.bindAll(id);
  st.step();
  ctx.reply(201, passkeyJson(st));
}

void renamePasskey(App& app, Context& ctx) {
  Fields f(ctx.body());
  std::string name = trim(f.text("deviceName", 80));
  int64_t version = f.integer("version");
  f.done();
  if (name.empty()) http::failValidation({{"deviceName", "Este campo es obligatorio."}});
  auto& conn = app.db.connection();
  auto st = conn.prepare(std::string("SELECT ") + kPasskeyColumns +
                         " FROM passkeys WHERE id = ? AND user_id = ? AND revoked_at IS NULL");
  st.bindAll(ctx.params["id"], ctx.userId());
  if (!st.step()) http::failNotFound();
  http::checkVersion(version, st.int64(5), [&] { return passkeyJson(st); });
  conn.prepare("UPDATE passkeys SET device_name = ?, version = version + 1 WHERE id = ? AND version = ?")
      .bindAll(name, ctx.params["id"], version)
      .run();
  auto after = conn.prepare(std::string("SELECT ") + kPasskeyColumns + " FROM passkeys WHERE id = ?");
  after.bindAll(ctx.params["id"]);
  after.step();
  ctx.reply(200, passkeyJson(after));
}

void revokePasskey(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  conn.prepare("UPDATE passkeys SET revoked_at = ?, version = version + 1 WHERE id = ? AND user_id = ? AND revoked_at IS NULL")
      .bindAll(ctx.now, ctx.params["id"], ctx.userId())
      .run();
  if (conn.changes() != 1) http::failNotFound();
  audit(conn, ctx, ctx.userId(), "auth.passkey.revoke", ctx.params["id"]);
  ctx.noContent();
}

void stepUpOptions(App& app, Context& ctx) {
  std::string origin = ceremonyOrigin(app, ctx);
  auto& conn = app.db.connection();
  json allow = json::array();
  auto st = conn.prepare("SELECT credential_id FROM passkeys WHERE user_id = ? AND revoked_at IS NULL AND rp_id = ?");
  st.bindAll(ctx.userId(), rpIdOf(origin));
  while (st.step()) allow.push_back({{"id", st.text(0)}, {"type", "public-key"}});
  if (allow.empty()) throw ApiError(400, "NO_PASSKEYS", "Aún no tienes llaves de acceso registradas.");
  std::string challenge = newChallenge(app, ctx, "step-up", origin, ctx.session().id, ctx.userId());
  ctx.reply(200, {{"options",
                   {{"challenge", challenge},
                    {"rpId", rpIdOf(origin)},
                    {"timeout", kWebAuthnTimeoutMs},
                    {"userVerification", "required"},
                    {"allowCredentials", allow}}}});
}

void stepUpPasskey(App& app, Context& ctx) {
  Fields f(ctx.body());
  const json* credential = f.object("response");
  f.done();
  ceremonyOrigin(app, ctx);
  auto& conn = app.db.connection();
  conn.transaction([&] { verifyAssertion(app, ctx, *credential, "step-up", ctx.session().id, ctx.userId()); });
  conn.prepare("UPDATE sessions SET verified_at = ? WHERE id = ?").bindAll(ctx.now, ctx.session().id).run();
  ctx.reply(200, stepUpBody(app, ctx.now));
}

void changePassword(App& app, Context& ctx) {
  Fields f(ctx.body());
  std::string current = f.text("currentPassword", 1024);
  std::string next = f.text("newPassword", 1024, 6, "La contraseña nueva debe tener al menos 6 caracteres.");
  f.done();
  auto& conn = app.db.connection();
  UserRow u = userById(conn, ctx.userId());
  checkCurrentPassword(app, ctx, u, current);
  std::string hash = crypto::hashPassword(next);
  conn.transaction([&] {
    conn.prepare("UPDATE users SET password_hash = ?, password_temporary = 0, version = version + 1 WHERE id = ?")
        .bindAll(hash, u.id)
        .run();
    // Whoever knew the old password may hold another session: close all but this one.
    conn.prepare("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND id <> ? AND revoked_at IS NULL")
        .bindAll(ctx.now, u.id, ctx.session().id)
        .run();
    audit(conn, ctx, u.id, "auth.password.change");
  });
  ctx.noContent();
}

void listSessions(App& app, Context& ctx) {
  auto page = http::readPage(ctx);
  const auto [cursorAt, cursorId] = page.position<int64_t, std::string>().value_or(std::tuple<int64_t, std::string>{});
  auto& conn = app.db.connection();
  auto st = conn.prepare(
      "SELECT id, device_label, user_agent, client_type, created_at, last_seen_at, expires_at, ip, revoked_at "
      "FROM sessions WHERE user_id = ? AND revoked_at IS NULL AND expires_at > ? "
      "AND (? = 0 OR created_at < ? OR (created_at = ? AND id < ?)) "
      "ORDER BY created_at DESC, id DESC LIMIT ?");
  st.bindAll(ctx.userId(), ctx.now, page.cursor ? 1 : 0, cursorAt, cursorAt, cursorId, page.limit + 1);
  json items = json::array();
  std::string last;
  bool more = false;
  while (st.step()) {
    if (static_cast<int>(items.size()) == page.limit) {
      more = true;  // the extra row only tells that another page exists
      break;
    }
    auto opt = [&](int c) { return st.isNull(c) ? json(nullptr) : json(st.text(c)); };
    items.push_back({{"id", st.text(0)},
                     {"deviceLabel", opt(1)},
                     {"userAgent", opt(2)},
                     {"clientType", st.text(3)},
                     {"createdAt", isoUtc(st.int64(4))},
                     {"lastSeenAt", isoUtc(st.int64(5))},
                     {"expiresAt", isoUtc(st.int64(6))},
                     {"ip", opt(7)},
                     {"current", st.text(0) == ctx.session().id},
                     {"revokedAt", nullptr}});
    last = http::nextCursor(st.int64(4), st.text(0));
  }
  ctx.reply(200, {{"items", items}, {"nextCursor", more ? json(last) : json(nullptr)}});
}

void revokeSession(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  auto st = conn.prepare("SELECT revoked_at FROM sessions WHERE id = ? AND user_id = ?");
  st.bindAll(ctx.params["id"], ctx.userId());
  if (!st.step()) http::failNotFound();
  if (st.isNull(0)) {
    conn.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ?").bindAll(ctx.now, ctx.params["id"]).run();
    audit(conn, ctx, ctx.userId(), "auth.session.revoke", ctx.params["id"]);
  }
  ctx.noContent();
}

}  // namespace

std::string normalizeRecoveryCode(const std::string& typed) {
  std::string out;
  for (char c : typed) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

std::vector<Operation> operations(App& app) {
  using http::Auth;
  using http::CompanyUse;
  auto h = [&app](void (*fn)(App&, Context&)) { return [&app, fn](Context& ctx) { fn(app, ctx); }; };
  std::vector<Operation> ops;
  auto add = [&](Operation op) {
    if (op.company == CompanyUse::Optional) op.company = CompanyUse::Ignore;  // identity is the same in every company
    ops.push_back(std::move(op));
  };
  // Argon2 and WebAuthn checks run outside one long write transaction; they open short ones.
  add({.id = "auth.login", .method = "POST", .path = "/api/v1/auth/login", .handler = h(login), .auth = Auth::None,
       .transaction = false});
  add({.id = "auth.passkeys.login.options", .method = "POST", .path = "/api/v1/auth/passkeys/login/options",
       .handler = h(passkeyLoginOptions), .auth = Auth::None, .transaction = false});
  add({.id = "auth.passkeys.login", .method = "POST", .path = "/api/v1/auth/passkeys/login",
       .handler = h(passkeyLogin), .auth = Auth::None, .transaction = false});
  add({.id = "auth.logout", .method = "POST", .path = "/api/v1/auth/logout", .handler = h(logout),
       .setupPass = http::DuringAnySetup});
  add({.id = "auth.me", .method = "GET", .path = "/api/v1/auth/me", .handler = h(me), .setupPass = http::DuringAnySetup});
  add({.id = "auth.mfa.totp.enroll", .method = "POST", .path = "/api/v1/auth/mfa/totp/enroll", .handler = h(totpEnroll),
       .setupPass = http::DuringEnrollment, .transaction = false});
  add({.id = "auth.mfa.totp.confirm", .method = "POST", .path = "/api/v1/auth/mfa/totp/confirm",
       .handler = h(totpConfirm), .setupPass = http::DuringEnrollment});
  add({.id = "auth.mfa.verify", .method = "POST", .path = "/api/v1/auth/mfa/verify", .handler = h(mfaVerify)});
  add({.id = "auth.mfa.recovery_codes.status", .method = "GET", .path = "/api/v1/auth/mfa/recovery-codes",
       .handler = h(recoveryStatus)});
  add({.id = "auth.mfa.recovery_codes.regenerate", .method = "POST", .path = "/api/v1/auth/mfa/recovery-codes",
       .handler = h(recoveryRegenerate), .stepUp = true});
  add({.id = "auth.passkeys.list", .method = "GET", .path = "/api/v1/auth/passkeys", .handler = h(listPasskeys)});
  add({.id = "auth.passkeys.registration.options", .method = "POST",
       .path = "/api/v1/auth/passkeys/registration/options", .handler = h(registrationOptions), .stepUp = true,
       .transaction = false});
  add({.id = "auth.passkeys.register", .method = "POST", .path = "/api/v1/auth/passkeys/registration",
       .handler = h(registerPasskey), .stepUp = true, .transaction = false});
  add({.id = "auth.passkeys.rename", .method = "PATCH", .path = "/api/v1/auth/passkeys/{id}",
       .handler = h(renamePasskey)});
  add({.id = "auth.passkeys.revoke", .method = "POST", .path = "/api/v1/auth/passkeys/{id}/revoke",
       .handler = h(revokePasskey), .stepUp = true});
  add({.id = "auth.passkeys.step_up.options", .method = "POST", .path = "/api/v1/auth/passkeys/step-up/options",
       .handler = h(stepUpOptions), .transaction = false});
  add({.id = "auth.passkeys.step_up", .method = "POST", .path = "/api/v1/auth/passkeys/step-up",
       .handler = h(stepUpPasskey), .transaction = false});
  add({.id = "auth.password.change", .method = "POST", .path = "/api/v1/auth/password", .handler = h(changePassword),
       .stepUp = true, .setupPass = http::DuringPasswordChange, .transaction = false});
  add({.id = "auth.sessions.list", .method = "GET", .path = "/api/v1/auth/sessions", .handler = h(listSessions)});
  add({.id = "auth.sessions.revoke", .method = "POST", .path = "/api/v1/auth/sessions/{id}/revoke",
       .handler = h(revokeSession)});
  return ops;
}

}  // namespace tesela::modules::auth
