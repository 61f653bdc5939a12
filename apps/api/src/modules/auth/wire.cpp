/*
 * Turns the request bodies of sign-in and the account into typed inputs and builds their JSON
 * replies. Each reader pulls its fields through Fields with length caps, calls done() after the
 * last one, and only then runs its own checks. The writers build session summaries, the signed-in
 * person's profile, passkey lists, pages of open sessions, WebAuthn creation and request options,
 * and TOTP and recovery-code replies. Both the profile and the sign-in reply merge the same
 * forced-step flags. The profile moves the principal's permission vectors into the JSON instead of
 * copying them, so those vectors are emptied by the call.
 */
#include "modules/auth/wire.h"

#include <nlohmann/json.hpp>

#include "auth/identity.h"
#include "auth/webauthn.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/text.h"
#include "modules/auth/rules.h"

namespace tesela::modules::auth::wire {
namespace {

using http::Fields;
using nlohmann::json;

// The session's forced steps, as the pipeline enforces them.
json flags(const http::SessionInfo& s) {
  // signedIn and me both merge these two keys with update(), so the sign-in reply and the profile
  // always report the same forced steps.
  return {{"mfaEnrollmentRequired", s.mfaEnrollmentRequired}, {"passwordChangeRequired", s.passwordChangeRequired}};
}

// Wraps each id as {"id", "type": "public-key"}, the shape WebAuthn expects in excludeCredentials
// and allowCredentials; an empty input gives [].
json credentials(const std::vector<std::string>& ids) {
  json out = json::array();
  for (const auto& id : ids) out.push_back({{"id", id}, {"type", "public-key"}});
  return out;
}

// The permission keys are moved out of the session's access list: a direction account holds hundreds.
json keysOf(std::vector<std::string>& keys) {
  json out = json::array();
  // Each string is moved out, so the caller's vector keeps its size but holds moved-from strings;
  // nothing should read those keys after this call.
  for (auto& k : keys) out.push_back(std::move(k));
  return out;
}

// The 80-character cap applies before trimming, so a name of spaces trims to "" and requireName
// then refuses it.
std::string deviceName(Fields& f) { return trim(f.text("deviceName", 80)); }

void requireName(const std::string& name) {
  if (name.empty()) http::failValidation({{"deviceName", "Este campo es obligatorio."}});
}

}  // namespace

LoginInput readLogin(const http::Context& ctx) {
  Fields f(ctx.body());
  LoginInput in;
  in.email = lower(trim(f.text("email", 254)));
  in.password = f.text("password", 1024);
  in.clientType = f.oneOf("clientType", {"web", "desktop"});
  in.deviceLabel = f.optionalText("deviceLabel", 120);
  in.totpCode = f.optionalText("totpCode", 16);
  // Both codes are optional, and this reader does not decide which one applies.
  in.recoveryCode = f.optionalText("recoveryCode", 32);
  f.done();
  return in;
}

PasskeyLoginInput readPasskeyLogin(const http::Context& ctx) {
  Fields f(ctx.body());
  PasskeyLoginInput in;
  in.credential = f.object("response");
  in.clientType = f.oneOf("clientType", {"web", "desktop"});
  in.deviceLabel = f.optionalText("deviceLabel", 120);
  auto email = f.optionalText("email", 254);
  f.done();
  // A blank e-mail leaves in.email empty rather than holding "".
  if (email && !isBlank(*email)) in.email = lower(trim(*email));
  return in;
}

const json& readCredential(const http::Context& ctx) {
  Fields f(ctx.body());
  const json* credential = f.object("response");
  f.done();
  return *credential;
}

std::string readCurrentPassword(const http::Context& ctx) {
  Fields f(ctx.body());
  std::string password = f.text("currentPassword", 1024);
  f.done();
  return password;
}

std::string readCode(const http::Context& ctx) {
  Fields f(ctx.body());
  // The 16-character cap applies before trimming.
  std::string code = trim(f.text("code", 16));
  f.done();
  return code;
}

PasswordChange readPasswordChange(const http::Context& ctx) {
  Fields f(ctx.body());
  PasswordChange in;
  in.current = f.text("currentPassword", 1024);
  // Only the new password has a minimum, six characters, with its own message; the current one is
  // checked elsewhere, not here.
  in.next = f.text("newPassword", 1024, 6, "La contraseña nueva debe tener al menos 6 caracteres.");
  f.done();
  return in;
}

NewPasskeyInput readNewPasskey(const http::Context& ctx) {
  Fields f(ctx.body());
  NewPasskeyInput in;
  in.credential = f.object("response");
  in.deviceName = deviceName(f);
  f.done();
  // Runs after done(), so the errors Fields reports come before the empty-name error.
  requireName(in.deviceName);
  return in;
}

RenameInput readRename(const http::Context& ctx) {
  Fields f(ctx.body());
  RenameInput in;
  in.deviceName = deviceName(f);
  // The version is read with the name; store::Passkey records carry a version, and passkey()
  // writes it out.
  in.version = f.integer("version");
  f.done();
  requireName(in.deviceName);
  return in;
}

std::string cookie(const http::Context& ctx, const std::string& name, const std::string& value, int64_t maxAgeSeconds,
                   bool httpOnly) {
  // Secure whenever the browser reached us over HTTPS (directly or through a proxy that says so);
  // plain http://localhost keeps working in development.
  const bool https = ctx.origin.rfind("https://", 0) == 0 || ctx.header("X-Forwarded-Proto") == "https";
  // rfind(..., 0) == 0 is a prefix test. For example, name "sid", value "abc", 3600 seconds and
  // httpOnly over HTTPS give "sid=abc; Path=/; Max-Age=3600; SameSite=Lax; HttpOnly; Secure".
  return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAgeSeconds) + "; SameSite=Lax" +
         (httpOnly ? "; HttpOnly" : "") + (https ? "; Secure" : "");
}

json signedIn(const http::SessionInfo& s, const std::optional<std::string>& token) {
  json body = {{"sessionId", s.id}, {"clientType", s.clientType}, {"expiresAt", isoUtc(s.expiresAt)}};
  body.update(flags(s));
  // The "token" key is present only when a token is passed in.
  if (token) body["token"] = *token;
  return body;
}

json me(App& app, http::Context& ctx, const store::User& u, std::vector<store::Company> companies, bool hasPasskeys) {
  auto& p = *ctx.principal;
  // The reported mfaRequired combines the account's flag with the principal, so it can differ from
  // u.mfaRequired.
  const bool mfaRequired = tesela::auth::secondFactorRequired(u.mfaRequired, p);
  json list = json::array();
  for (auto& c : companies) {
    http::Membership* m = nullptr;
    // Linear search in which the last match wins; a company with no matching membership gets an
    // empty permission list.
    for (auto& candidate : p.memberships)
      if (candidate.companyId == c.id) m = &candidate;
    json company = {{"id", c.id}, {"name", c.name}, {"code", c.code}, {"slug", c.slug}, {"uiColor", lower(c.color)},
                    {"role", c.role}};
    std::vector<std::string> none;
    company["permissions"] = keysOf(m ? m->permissions : none);
    list.push_back(std::move(company));
  }
  // Times are milliseconds. For example, verifiedAt 1,000,000 with stepUpSeconds 300 gives
  // 1,300,000, reported only while ctx.now is below it and null otherwise. The int64_t cast keeps
  // the multiply out of int.
  const int64_t validUntil = p.session.verifiedAt + int64_t(app.settings.stepUpSeconds) * 1000;
  json session = {{"id", p.session.id},
                  {"clientType", p.session.clientType},
                  {"stepUpValidUntil", validUntil > ctx.now ? json(isoUtc(validUntil)) : json(nullptr)}};
  session.update(flags(p.session));
  // Built by moving the parts in: an initializer list would copy every permission key again.
  json body = json::object();
  body["user"] = {{"id", u.id},
                  {"displayName", u.displayName},
                  {"email", u.email},
                  {"timezone", u.timezone},
                  {"mfaEnrolled", u.mfaEnrolled},
                  {"mfaRequired", mfaRequired}};
  body["session"] = std::move(session);
  body["companies"] = std::move(list);
  body["permissions"] = json::object();
  // Moves the principal's corporate keys out as well.
  body["permissions"]["corporate"] = keysOf(p.corporatePermissions);
  body["canUseCorporateView"] = p.canUseCorporateView;
  body["hasPasskeys"] = hasPasskeys;
  return body;
}

json stepUp(App& app, int64_t verifiedAt) {
  // Unlike me(), this does not compare against the current time and always returns a time.
  return {{"stepUpValidUntil", isoUtc(verifiedAt + int64_t(app.settings.stepUpSeconds) * 1000)}};
}

json passkey(const store::Passkey& p) {
  return {{"id", p.id},
          {"deviceName", p.deviceName},
          {"backedUp", p.backedUp},
          {"createdAt", isoUtc(p.createdAt)},
          {"lastUsedAt", p.lastUsedAt ? json(isoUtc(*p.lastUsedAt)) : json(nullptr)},
          {"version", p.version}};
}

json passkeys(const std::vector<store::Passkey>& list) {
  json items = json::array();
  for (const auto& p : list) items.push_back(passkey(p));
  return {{"items", items}};
}

json sessionsPage(const http::Context& ctx, std::vector<store::Session>& rows, int limit) {
  // For example, with limit 20 and 21 rows returned, more is true, the list is cut to 20, and the
  // cursor comes from row 20's (createdAt, id), the pair store::openSessions takes as "after".
  const bool more = static_cast<int>(rows.size()) > limit;  // the extra row only tells that another page exists
  if (more) rows.resize(limit);
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  json items = json::array();
  for (const auto& s : rows)
    items.push_back({{"id", s.id},
                     {"deviceLabel", opt(s.deviceLabel)},
                     {"userAgent", opt(s.userAgent)},
                     {"clientType", s.clientType},
                     {"createdAt", isoUtc(s.createdAt)},
                     {"lastSeenAt", isoUtc(s.lastSeenAt)},
                     {"expiresAt", isoUtc(s.expiresAt)},
                     {"ip", opt(s.ip)},
                     {"current", s.id == ctx.session().id},
                     {"revokedAt", nullptr}});
  json next = more ? json(http::nextCursor(rows.back().createdAt, rows.back().id)) : json(nullptr);
  return {{"items", items}, {"nextCursor", next}};
}

json registrationOptions(const store::User& u, const std::string& challenge, const std::string& origin,
                         const std::vector<std::string>& exclude) {
  namespace webauthn = tesela::auth::webauthn;
  // The relying-party id comes from the origin. ES256 is listed before RS256, and the
  // authenticator must keep a resident key and verify the user; attestation is not asked for.
  return {{"options",
           {{"challenge", challenge},
            {"rp", {{"id", rpIdOf(origin)}, {"name", "Tesela"}}},
            {"user", {{"id", u.webauthnHandle}, {"name", u.email}, {"displayName", u.displayName}}},
            {"pubKeyCredParams",
             {{{"type", "public-key"}, {"alg", webauthn::kAlgES256}}, {{"type", "public-key"}, {"alg", webauthn::kAlgRS256}}}},
            {"timeout", kWebAuthnTimeoutMs},
            {"attestation", "none"},
            {"excludeCredentials", credentials(exclude)},
            {"authenticatorSelection",
             {{"residentKey", "required"}, {"requireResidentKey", true}, {"userVerification", "required"}}}}}};
}

json requestOptions(const std::string& challenge, const std::string& origin, const std::vector<std::string>& allow) {
  // An empty allow list becomes [], which in WebAuthn lets the authenticator offer any
  // discoverable credential for the rpId.
  return {{"options",
           {{"challenge", challenge},
            {"rpId", rpIdOf(origin)},
            {"timeout", kWebAuthnTimeoutMs},
            {"userVerification", "required"},
            {"allowCredentials", credentials(allow)}}}};
}

json totpSecret(const std::string& otpauthUrl, const std::string& secret) {
  return {{"otpauthUrl", otpauthUrl}, {"secret", secret}};
}

json recoveryCodes(const std::vector<std::string>& codes) { return {{"recoveryCodes", codes}}; }

// Wraps the count as {"remaining": count}.
json remaining(int64_t count) { return {{"remaining", count}}; }

}  // namespace tesela::modules::auth::wire
