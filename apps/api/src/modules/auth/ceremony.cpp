/*
 * Runs the server side of WebAuthn. It issues single-use challenges stored with their origin and
 * relying-party id, and decodes the browser's client data and binary fields. It then checks an
 * assertion or attestation against the stored challenge and the stored passkey. A challenge is
 * consumed inside a transaction before any signature work. Assertions are rate-counted per IP
 * address, and the counter is cleared only after a full success. Every refusal throws a 400
 * PASSKEY_INVALID error with a specific message.
 */
#include "modules/auth/ceremony.h"

#include <nlohmann/json.hpp>

#include "auth/webauthn.h"
#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "modules/auth/handlers.h"
#include "modules/auth/rules.h"
#include "modules/auth/texts.h"

namespace tesela::modules::auth::ceremony {
namespace {

using nlohmann::json;
namespace webauthn = tesela::auth::webauthn;

// raw keeps the decoded client data bytes, because the assertion signature covers their SHA-256.
struct ClientData {
  std::string raw;
  std::string type, challenge, origin;
};

ClientData readClientData(const json& response) {
  auto it = response.find("clientDataJSON");
  if (it == response.end() || !it->is_string()) passkeyInvalid(texts::kPasskeyUnverified);
  auto raw = crypto::fromBase64url(it->get<std::string>());
  if (!raw) passkeyInvalid(texts::kPasskeyUnverified);
  // Parsing is done without exceptions, so bad JSON yields a discarded value, which fails the
  // object check below.
  json parsed = json::parse(*raw, nullptr, false);
  if (!parsed.is_object() || !parsed.value("type", json()).is_string() ||
      !parsed.value("challenge", json()).is_string() || !parsed.value("origin", json()).is_string())
    passkeyInvalid(texts::kPasskeyUnverified);
  // Client data marked as cross-origin is refused.
  if (parsed.value("crossOrigin", false) == true) passkeyInvalid(texts::kPasskeyUnverified);
  return {*raw, parsed["type"], parsed["challenge"], parsed["origin"]};
}

// Takes the challenge out of circulation (single use).
store::Challenge consumeChallenge(App& app, const http::Context& ctx, const std::string& challenge,
                                  const std::string& purpose, const std::optional<std::string>& sessionId) {
  auto& conn = app.db.connection();
  // Reading and marking used happen in one transaction. The challenge is refused when it is
  // missing, already used, expired (expiresAt at or before now), or tied to another session when a
  // session is given.
  return conn.transaction([&] {
    auto c = store::challenge(conn, challenge, purpose);
    if (!c || c->used || c->expiresAt <= ctx.now || (sessionId && c->sessionId != sessionId))
      passkeyInvalid(texts::kPasskeyExpired);
    store::useChallenge(conn, challenge, ctx.now);
    return *c;
  });
}

std::string requiredB64(const json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || !it->is_string()) passkeyInvalid(texts::kPasskeyUnverified);
  auto raw = crypto::fromBase64url(it->get<std::string>());
  // An empty decoded value is refused as well as an undecodable one.
  if (!raw || raw->empty()) passkeyInvalid(texts::kPasskeyUnverified);
  return *raw;
}

// The web address whose passkeys have this relying-party id, else the id itself.
std::string addressOf(App& app, const std::string& rpId) {
  // The first web origin in configured order whose relying-party id matches wins.
  for (const auto& origin : app.webOrigins)
    if (rpIdOf(origin) == rpId) return origin;
  return rpId;
}

}  // namespace

void passkeyInvalid(const std::string& message) { throw http::ApiError(400, "PASSKEY_INVALID", message); }

std::string originOf(App& app, const http::Context& ctx) {
  // Refuses a missing origin, an origin that is not configured, and one that cannot use passkeys.
  // If the request had an origin and some configured origin can use passkeys, the message names
  // the first such origin; otherwise the generic refusal is sent.
  if (ctx.origin.empty() || !app.isWebOrigin(ctx.origin) || !passkeyCapable(ctx.origin)) {
    // A browser at another address of this server (its IP address, say) is told which one works.
    for (const auto& usable : app.webOrigins)
      if (!ctx.origin.empty() && passkeyCapable(usable))
        throw http::ApiError(texts::kPasskeysUnavailable.status, texts::kPasskeysUnavailable.code,
                             texts::passkeysOnlyAt(usable));
    http::fail(texts::kPasskeysUnavailable);
  }
  return ctx.origin;
}

std::string newChallenge(App& app, const http::Context& ctx, const std::string& purpose, const std::string& origin,
                         const std::optional<std::string>& sessionId, const std::optional<std::string>& userId,
                         const std::optional<std::string>& fixed) {
  auto& conn = app.db.connection();
  // 32 random bytes in base64url give a 43-character challenge unless a fixed one is supplied.
  std::string challenge = fixed ? *fixed : crypto::base64url(crypto::randomBytes(32));
  conn.transaction([&] {
    // The stored row records the origin, its relying-party id and an expiry kChallengeMs after
    // now; later checks compare against these.
    store::insertChallenge(conn, challenge, purpose, sessionId, userId, origin, rpIdOf(origin), ctx.now,
                           ctx.now + kChallengeMs);
  });
  return challenge;
}

std::string attemptChallenge(App& app, const std::string& attempt) {
  if (app.settings.totpKey.empty()) throw std::runtime_error("falta TESELA_TOTP_KEY");
  // HMAC-SHA256 under the TOTP key over a fixed prefix plus the attempt. The same attempt always
  // gives the same challenge, so it can be recomputed from the cookie. This throws when no key is
  // configured.
  return crypto::base64url(crypto::hmacSha256(app.settings.totpKey, std::string("passkey-login\n") + attempt));
}

std::string attemptCookie(const http::Context& ctx, const std::string& value, int maxAgeSeconds) {
  // The cookie is limited to the passkey login path and marked Secure only when the origin is
  // https, for example "tsl_passkey=v; Path=/api/v1/auth/passkeys/login; Max-Age=300;
  // SameSite=Strict; HttpOnly; Secure".
  return std::string(kAttemptCookie) + "=" + value + "; Path=/api/v1/auth/passkeys/login; Max-Age=" +
         std::to_string(maxAgeSeconds) + "; SameSite=Strict; HttpOnly" +
         (ctx.origin.rfind("https://", 0) == 0 ? "; Secure" : "");
}

Assertion verifyAssertion(App& app, const http::Context& ctx, const json& credential, const std::string& purpose,
                          const std::optional<std::string>& sessionId, const std::optional<std::string>& expectedUser,
                          const std::optional<std::string>& expectedChallenge) {
  const std::string limitKey = "passkey:" + ctx.ip;
  // The attempt is counted before any check, so every failure below counts against this IP
  // address.
  countAttempt(app, limitKey, app.settings.addressMaxFailures, ctx.now);
  if (!credential.is_object() || !credential.contains("response") || !credential["response"].is_object())
    passkeyInvalid(texts::kPasskeyUnverified);
  const json& response = credential["response"];
  ClientData client = readClientData(response);
  if (client.type != "webauthn.get") passkeyInvalid(texts::kPasskeyUnverified);
  // The expected challenge is compared before consuming, so a mismatch leaves the stored challenge
  // unused.
  if (expectedChallenge && !crypto::equalConstantTime(*expectedChallenge, client.challenge)) passkeyInvalid(texts::kPasskeyExpired);
  const auto challenge = consumeChallenge(app, ctx, client.challenge, purpose, sessionId);
  // The browser's origin must equal the origin the challenge was issued for.
  if (client.origin != challenge.origin) passkeyInvalid(texts::kPasskeyOtherAddress);

  const std::string credentialId = requiredB64(credential, "id");
  const std::string authData = requiredB64(response, "authenticatorData");
  const std::string signature = requiredB64(response, "signature");
  auto& conn = app.db.connection();
  // The credential id is looked up in its base64url form, the same form verifyRegistration stores.
  const auto stored = store::credential(conn, crypto::base64url(credentialId));
  if (!stored) passkeyInvalid(texts::kPasskeyUnknown);
  if (expectedUser && *expectedUser != stored->userId) passkeyInvalid(texts::kPasskeyNotMine);
  if (stored->rpId != challenge.rpId) passkeyInvalid(texts::passkeyOnlyAt(addressOf(app, stored->rpId)));
  // userHandle is optional; when present it must decode and re-encode to the stored handle.
  if (response.contains("userHandle") && response["userHandle"].is_string() &&
      !response["userHandle"].get<std::string>().empty()) {
    auto given = crypto::fromBase64url(response["userHandle"].get<std::string>());
    if (!given || crypto::base64url(*given) != stored->userHandle) passkeyInvalid(texts::kPasskeyNotMine);
  }

  webauthn::AuthenticatorData data;
  std::string error;
  if (!webauthn::parseAuthenticatorData(authData, data, error)) passkeyInvalid(texts::kPasskeyUnverified);
  // The authenticator's relying-party hash must match the passkey's stored relying-party id.
  if (!crypto::equalConstantTime(data.rpIdHash, crypto::sha256(stored->rpId)))
    passkeyInvalid(texts::passkeyOnlyAt(addressOf(app, stored->rpId)));
  // Both user-present and user-verified flags are required.
  if (!(data.flags & webauthn::UserPresent) || !(data.flags & webauthn::UserVerified)) passkeyInvalid(texts::kPasskeyNoUser);
  // The stored public key is dereferenced without a check and relies on the base64url form written
  // at registration.
  const std::string cose = *crypto::fromBase64url(stored->publicKey);
  // The signed data is the authenticator data followed by the SHA-256 of the raw client data.
  if (!webauthn::verifySignature(cose, authData + crypto::sha256(client.raw), signature)) passkeyInvalid(texts::kPasskeyUnverified);
  // A counter that signCountAdvances does not accept is refused as a copied passkey.
  if (!signCountAdvances(stored->signCount, int64_t(data.signCount))) passkeyInvalid(texts::kPasskeyCopied);

  // The new counter and time of use are stored, and only then is the rate counter cleared.
  store::passkeyUsed(conn, stored->passkeyId, int64_t(data.signCount), ctx.now);
  app.limiter.clear(limitKey);
  return {stored->passkeyId, stored->userId};
}

store::NewPasskey verifyRegistration(App& app, const http::Context& ctx, const json& credential) {
  if (!credential.contains("response") || !credential["response"].is_object()) passkeyInvalid(texts::kPasskeyUnverified);
  const json& response = credential["response"];
  ClientData client = readClientData(response);
  if (client.type != "webauthn.create") passkeyInvalid(texts::kPasskeyUnverified);
  // A registration challenge is accepted only for the purpose "register" and the current session.
  const auto challenge = consumeChallenge(app, ctx, client.challenge, "register", ctx.session().id);
  if (client.origin != challenge.origin) passkeyInvalid(texts::kPasskeyCreatedElsewhere);
  const std::string credentialId = requiredB64(credential, "id");
  const std::string attestation = requiredB64(response, "attestationObject");
  std::string fmt, error;
  webauthn::AuthenticatorData data;
  if (!webauthn::parseAttestationObject(attestation, fmt, data, error)) passkeyInvalid(texts::kPasskeyUnverified);
  // The relying-party hash is checked against the challenge's relying-party id, since no passkey
  // is stored yet.
  if (!crypto::equalConstantTime(data.rpIdHash, crypto::sha256(challenge.rpId)))
    passkeyInvalid(texts::kPasskeyCreatedElsewhere);
  if (!(data.flags & webauthn::UserPresent) || !(data.flags & webauthn::UserVerified))
    passkeyInvalid(texts::kPasskeyNoUser);
  // The credential id inside the attestation must equal the outer id the browser sent.
  if (data.credentialId != credentialId) passkeyInvalid(texts::kPasskeyUnverified);
  const int alg = webauthn::coseAlgorithm(data.publicKeyCose);
  // An algorithm of 0 from coseAlgorithm is refused as unsupported.
  if (alg == 0) passkeyInvalid(texts::kPasskeyUnsupported);
  store::NewPasskey p;
  p.userId = ctx.userId();
  p.credentialId = crypto::base64url(credentialId);
  p.publicKey = crypto::base64url(data.publicKeyCose);
  p.algorithm = alg;
  p.rpId = challenge.rpId;
  p.signCount = int64_t(data.signCount);
  p.backedUp = (data.flags & webauthn::BackedUp) != 0;
  // Transports are kept as their JSON text, and only when they are sent as an array.
  if (response.contains("transports") && response["transports"].is_array()) p.transports = response["transports"].dump();
  return p;
}

}  // namespace tesela::modules::auth::ceremony
