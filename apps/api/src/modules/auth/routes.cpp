/*
 * Builds the module's route table: each entry ties an id, method and path to a handler plus the
 * route's rules for authentication, setup passes, step-up and transactions. Routes marked
 * transaction = false open their own short transactions inside the handler. After the list is
 * built, every entry is set to ignore the company.
 */
#include "modules/auth/handlers.h"
#include "modules/auth/module.h"

namespace tesela::modules::auth {

std::vector<http::Operation> operations(App& app) {
  using http::Auth;
  using http::CompanyUse;
  using namespace handlers;
  // Wraps a plain handler into a callable that captures the function pointer by value and app by
  // reference. The App must therefore outlive the returned operations.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  // Entries that do not set auth, setupPass, stepUp or transaction keep the Operation defaults.
  std::vector<http::Operation> ops = {
      // Argon2 and WebAuthn checks run outside one long write transaction; they open short ones.
      {.id = "auth.login", .method = "POST", .path = "/api/v1/auth/login", .handler = h(login), .auth = Auth::None,
       .transaction = false},
      {.id = "auth.passkeys.login.options", .method = "POST", .path = "/api/v1/auth/passkeys/login/options",
       .handler = h(passkeyLoginOptions), .auth = Auth::None, .transaction = false},
      {.id = "auth.passkeys.login", .method = "POST", .path = "/api/v1/auth/passkeys/login", .handler = h(passkeyLogin),
       .auth = Auth::None, .transaction = false},
      {.id = "auth.logout", .method = "POST", .path = "/api/v1/auth/logout", .handler = h(logout),
       .setupPass = http::DuringAnySetup},
      {.id = "auth.me", .method = "GET", .path = "/api/v1/auth/me", .handler = h(me), .setupPass = http::DuringAnySetup},
      {.id = "auth.mfa.totp.enroll", .method = "POST", .path = "/api/v1/auth/mfa/totp/enroll", .handler = h(totpEnroll),
       .setupPass = http::DuringEnrollment, .transaction = false},
      // Failed codes are counted outside the request's transaction, which a refusal rolls back.
      {.id = "auth.mfa.totp.confirm", .method = "POST", .path = "/api/v1/auth/mfa/totp/confirm",
       .handler = h(totpConfirm), .setupPass = http::DuringEnrollment, .transaction = false},
      {.id = "auth.mfa.verify", .method = "POST", .path = "/api/v1/auth/mfa/verify", .handler = h(mfaVerify),
       .transaction = false},
      {.id = "auth.mfa.recovery_codes.status", .method = "GET", .path = "/api/v1/auth/mfa/recovery-codes",
       .handler = h(recoveryStatus)},
      {.id = "auth.mfa.recovery_codes.regenerate", .method = "POST", .path = "/api/v1/auth/mfa/recovery-codes",
       .handler = h(recoveryRegenerate), .stepUp = true},
      {.id = "auth.passkeys.list", .method = "GET", .path = "/api/v1/auth/passkeys", .handler = h(listPasskeys)},
      {.id = "auth.passkeys.registration.options", .method = "POST",
       .path = "/api/v1/auth/passkeys/registration/options", .handler = h(registrationOptions), .stepUp = true,
       .transaction = false},
      {.id = "auth.passkeys.register", .method = "POST", .path = "/api/v1/auth/passkeys/registration",
       .handler = h(registerPasskey), .stepUp = true, .transaction = false},
      {.id = "auth.passkeys.rename", .method = "PATCH", .path = "/api/v1/auth/passkeys/{id}", .handler = h(renamePasskey)},
      {.id = "auth.passkeys.revoke", .method = "POST", .path = "/api/v1/auth/passkeys/{id}/revoke",
       .handler = h(revokePasskey), .stepUp = true},
      {.id = "auth.passkeys.step_up.options", .method = "POST", .path = "/api/v1/auth/passkeys/step-up/options",
       .handler = h(stepUpOptions), .transaction = false},
      {.id = "auth.passkeys.step_up", .method = "POST", .path = "/api/v1/auth/passkeys/step-up",
       .handler = h(stepUpPasskey), .transaction = false},
      // Its step-up rule depends on the person's second factors, so the handler applies it.
      {.id = "auth.password.change", .method = "POST", .path = "/api/v1/auth/password", .handler = h(changePassword),
       .setupPass = http::DuringPasswordChange, .transaction = false},
      {.id = "auth.sessions.list", .method = "GET", .path = "/api/v1/auth/sessions", .handler = h(listSessions)},
      {.id = "auth.sessions.revoke", .method = "POST", .path = "/api/v1/auth/sessions/{id}/revoke",
       .handler = h(revokeSession)},
  };
  // Identity is the same in every company.
  for (auto& op : ops) op.company = CompanyUse::Ignore;
  // The vector is returned by value, and each handler in it still refers to the same App.
  return ops;
}

}  // namespace tesela::modules::auth
