/*
 * Declares the inputs that sign-in and account requests are read into, and the writers that turn
 * store records and session state into the contract's JSON. Readers take only the request context;
 * writers take store types, session info or the App settings. Credential fields are borrowed
 * pointers to JSON objects, not copies.
 */
#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/auth/store.h"

namespace tesela {
struct App;
}

// Sign-in's requests read with Fields, and its records written as the contract's JSON.
namespace tesela::modules::auth::wire {

struct LoginInput {
  std::string email, password, clientType;
  std::optional<std::string> deviceLabel, totpCode, recoveryCode;
};
LoginInput readLogin(const http::Context& ctx);
// credential points at the "response" object Fields returned and does not own it.
struct PasskeyLoginInput {
  const nlohmann::json* credential = nullptr;
  std::string clientType;
  std::optional<std::string> deviceLabel, email;  // email: lower case, absent when blank
};
PasskeyLoginInput readPasskeyLogin(const http::Context& ctx);
// A required credential object ("response").
const nlohmann::json& readCredential(const http::Context& ctx);
std::string readCurrentPassword(const http::Context& ctx);
// The six-digit code of a confirmation ("code"), trimmed.
std::string readCode(const http::Context& ctx);
// Both passwords are raw text, capped at 1024 characters; only next must have at least six.
struct PasswordChange {
  std::string current, next;
};
PasswordChange readPasswordChange(const http::Context& ctx);
struct NewPasskeyInput {
  const nlohmann::json* credential = nullptr;
  std::string deviceName;
};
NewPasskeyInput readNewPasskey(const http::Context& ctx);
// version goes with the new name when the passkey is renamed.
struct RenameInput {
  std::string deviceName;
  int64_t version = 0;
};
RenameInput readRename(const http::Context& ctx);

// The cookie of a browser session, Secure whenever the browser reached us over HTTPS.
std::string cookie(const http::Context& ctx, const std::string& name, const std::string& value, int64_t maxAgeSeconds,
                   bool httpOnly);
// The token is written only when present.
nlohmann::json signedIn(const http::SessionInfo& s, const std::optional<std::string>& token);
// Moves the principal's permission keys into the reply, so they are emptied afterward.
nlohmann::json me(App& app, http::Context& ctx, const store::User& u, std::vector<store::Company> companies,
                  bool hasPasskeys);
// Reports verifiedAt plus the step-up window as an ISO time.
nlohmann::json stepUp(App& app, int64_t verifiedAt);
nlohmann::json passkey(const store::Passkey& p);
nlohmann::json passkeys(const std::vector<store::Passkey>& list);
// Cuts rows down to limit and sets nextCursor only when more than limit rows came in.
nlohmann::json sessionsPage(const http::Context& ctx, std::vector<store::Session>& rows, int limit);
nlohmann::json registrationOptions(const store::User& u, const std::string& challenge, const std::string& origin,
                                   const std::vector<std::string>& exclude);
nlohmann::json requestOptions(const std::string& challenge, const std::string& origin,
                              const std::vector<std::string>& allow);
nlohmann::json totpSecret(const std::string& otpauthUrl, const std::string& secret);
nlohmann::json recoveryCodes(const std::vector<std::string>& codes);
nlohmann::json remaining(int64_t count);

}  // namespace tesela::modules::auth::wire
