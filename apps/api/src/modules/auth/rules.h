#pragma once
#include <cstdint>
#include <string>

// Sign-in's own logic, with no database and no HTTP.
namespace tesela::modules::auth {

constexpr int64_t kWebSessionMs = 7LL * 24 * 3600 * 1000;
constexpr int64_t kDesktopSessionMs = 30LL * 24 * 3600 * 1000;
constexpr int64_t kChallengeMs = 5LL * 60 * 1000;
constexpr int kWebAuthnTimeoutMs = 120000;
constexpr int kRecoveryCodeCount = 10;
inline constexpr const char* kRecoveryAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

std::string lower(std::string s);
// Recovery codes are shown as XXXXX-XXXXX; case, spaces and hyphens do not matter when typed.
std::string normalizeRecoveryCode(const std::string& typed);
std::string formatRecoveryCode(const std::string& raw);
// The WebAuthn relying party of an origin: its host name.
std::string rpIdOf(const std::string& origin);
// Whether browsers offer passkeys at an origin: its host must be a name, never an IP address.
bool passkeyCapable(const std::string& origin);
// A signature counter that does not advance means a copied authenticator; zero means the
// authenticator keeps none.
bool signCountAdvances(int64_t stored, int64_t presented);

}  // namespace tesela::modules::auth
