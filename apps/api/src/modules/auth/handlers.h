#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/auth/store.h"

namespace tesela {
struct App;
}

// One function per operation of the route table, and the steps they share.
namespace tesela::modules::auth {

// 429 once `key` failed `limit` times within the window.
void checkLimit(App& app, const std::string& key, int limit, int64_t now);
// Counts a try of `key` before it is verified (429 when the key is blocked); clear the key on success.
void countAttempt(App& app, const std::string& key, int limit, int64_t now);
std::string addressKey(const http::Context& ctx);
// The signed-in person's account (401 when it is gone).
store::User currentUser(App& app, const http::Context& ctx);
// Opens a session for `user` and answers the sign-in body (token for desktop, cookies for web).
void openSession(App& app, http::Context& ctx, const store::User& user, const std::string& clientType,
                 const std::optional<std::string>& deviceLabel);
// 403 CURRENT_PASSWORD_INVALID, counted against the person's failures.
void checkCurrentPassword(App& app, const http::Context& ctx, const store::User& u, const std::string& password);
// Checks an app code against the active secret and records its step so it never works twice.
bool useTotpCode(App& app, db::Connection& conn, const store::User& user, const std::string& code, int64_t now);
// Marks the matching unused recovery code as used; false when none matches.
bool useRecoveryCode(db::Connection& conn, const std::string& userId, const std::string& typed, int64_t now);
std::vector<std::string> issueRecoveryCodes(db::Connection& conn, const std::string& userId, int64_t now);

namespace handlers {

void login(App& app, http::Context& ctx);
void passkeyLoginOptions(App& app, http::Context& ctx);
void passkeyLogin(App& app, http::Context& ctx);
void logout(App& app, http::Context& ctx);
void me(App& app, http::Context& ctx);
void changePassword(App& app, http::Context& ctx);
void listSessions(App& app, http::Context& ctx);
void revokeSession(App& app, http::Context& ctx);

void totpEnroll(App& app, http::Context& ctx);
void totpConfirm(App& app, http::Context& ctx);
void mfaVerify(App& app, http::Context& ctx);
void recoveryStatus(App& app, http::Context& ctx);
void recoveryRegenerate(App& app, http::Context& ctx);

void listPasskeys(App& app, http::Context& ctx);
void registrationOptions(App& app, http::Context& ctx);
void registerPasskey(App& app, http::Context& ctx);
void renamePasskey(App& app, http::Context& ctx);
void revokePasskey(App& app, http::Context& ctx);
void stepUpOptions(App& app, http::Context& ctx);
void stepUpPasskey(App& app, http::Context& ctx);

}  // namespace handlers
}  // namespace tesela::modules::auth
