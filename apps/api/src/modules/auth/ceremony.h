#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "http/api.h"
#include "modules/auth/store.h"

namespace tesela {
struct App;
}

// The WebAuthn ceremonies: challenges, what the browser sends back, and its verification.
namespace tesela::modules::auth::ceremony {

[[noreturn]] void passkeyInvalid(const std::string& message);

// The browser origin a ceremony is bound to: only the web origins, never the desktop host.
std::string originOf(App& app, const http::Context& ctx);
// A new single-use challenge for `purpose` (a given one for the sign-in attempt).
std::string newChallenge(App& app, const http::Context& ctx, const std::string& purpose, const std::string& origin,
                         const std::optional<std::string>& sessionId, const std::optional<std::string>& userId,
                         const std::optional<std::string>& fixed = std::nullopt);

// A passkey sign-in is bound to the browser that asked for its options: the challenge is derived
// from a random attempt token kept in an HTTP-only cookie, so only that browser can answer it.
inline constexpr const char* kAttemptCookie = "tsl_passkey";
std::string attemptChallenge(App& app, const std::string& attempt);
std::string attemptCookie(const http::Context& ctx, const std::string& value, int maxAgeSeconds);

struct Assertion {
  std::string passkeyId, userId;
};
// Verifies a WebAuthn assertion against a stored passkey and the challenge it answers.
Assertion verifyAssertion(App& app, const http::Context& ctx, const nlohmann::json& credential,
                          const std::string& purpose, const std::optional<std::string>& sessionId,
                          const std::optional<std::string>& expectedUser,
                          const std::optional<std::string>& expectedChallenge = std::nullopt);
// Verifies a new passkey's attestation against the registration challenge of this session.
store::NewPasskey verifyRegistration(App& app, const http::Context& ctx, const nlohmann::json& credential);

}  // namespace tesela::modules::auth::ceremony
