#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesela::db {
class Connection;
}

// Every SQL statement of sign-in and the account.
namespace tesela::modules::auth::store {

struct User {
  std::string id, email, displayName, timezone, passwordHash, webauthnHandle;
  bool passwordTemporary = false, mfaRequired = false, mfaEnrolled = false, canUseCorporateView = false;
  std::optional<std::string> totpSecretEnc, totpPendingEnc;
  int64_t totpLastStep = 0;
};
// An active account by its e-mail (already lower case).
std::optional<User> userByEmail(db::Connection& conn, const std::string& email);
std::optional<User> userById(db::Connection& conn, const std::string& id);
void setPassword(db::Connection& conn, const std::string& userId, const std::string& hash);
void setPendingTotp(db::Connection& conn, const std::string& userId, const std::string& sealed);
// The pending secret becomes the active one, with the step of the code that proved it.
void confirmTotp(db::Connection& conn, const std::string& userId, int64_t step, int64_t now);
// Records the step of a used code; false when this or a later step was used already.
bool useTotpStep(db::Connection& conn, const std::string& userId, int64_t step);

struct NewSession {
  std::string id, userId, tokenHash, clientType, ip;
  std::optional<std::string> csrfHash, deviceLabel, userAgent;
  int64_t createdAt = 0, expiresAt = 0;
};
void insertSession(db::Connection& conn, const NewSession& s);
void markVerified(db::Connection& conn, const std::string& sessionId, int64_t now);
void revokeSession(db::Connection& conn, const std::string& sessionId, int64_t now);
// Every other open session of the person.
void revokeOtherSessions(db::Connection& conn, const std::string& userId, const std::string& keepId, int64_t now);
struct Session {
  std::string id, clientType;
  std::optional<std::string> deviceLabel, userAgent, ip;
  int64_t createdAt = 0, lastSeenAt = 0, expiresAt = 0;
};
// Open sessions newest first, after (createdAt, id) when given; up to limit + 1.
std::vector<Session> openSessions(db::Connection& conn, const std::string& userId, int64_t now,
                                  const std::optional<std::pair<int64_t, std::string>>& after, int limit);
// Whether the person has the session, and whether it is still open.
std::optional<bool> sessionOpen(db::Connection& conn, const std::string& userId, const std::string& sessionId);

struct Company {
  std::string id, name, code, slug, color, role;
};
std::vector<Company> memberships(db::Connection& conn, const std::string& userId);

// Replaces the person's recovery codes with these hashes.
void replaceRecoveryCodes(db::Connection& conn, const std::string& userId, const std::vector<std::string>& hashes,
                          int64_t now);
struct RecoveryCode {
  std::string id, hash;
};
std::vector<RecoveryCode> unusedRecoveryCodes(db::Connection& conn, const std::string& userId);
bool markRecoveryCodeUsed(db::Connection& conn, const std::string& id, int64_t now);
int64_t unusedRecoveryCodeCount(db::Connection& conn, const std::string& userId);

struct Passkey {
  std::string id, deviceName;
  bool backedUp = false;
  int64_t createdAt = 0, version = 0;
  std::optional<int64_t> lastUsedAt;
};
std::vector<Passkey> passkeys(db::Connection& conn, const std::string& userId);
std::optional<Passkey> passkey(db::Connection& conn, const std::string& id, const std::string& userId);
int64_t passkeyCount(db::Connection& conn, const std::string& userId);
// Credential ids (base64url) of the person's passkeys, of one relying party when given.
std::vector<std::string> credentialIds(db::Connection& conn, const std::string& userId,
                                       const std::optional<std::string>& rpId = std::nullopt);
bool credentialExists(db::Connection& conn, const std::string& credentialId);
struct NewPasskey {
  std::string id, userId, credentialId, publicKey, rpId, deviceName;
  int algorithm = 0;
  int64_t signCount = 0;
  bool backedUp = false;
  std::optional<std::string> transports;
};
void insertPasskey(db::Connection& conn, const NewPasskey& p, int64_t now);
void renamePasskey(db::Connection& conn, const std::string& id, const std::string& name, int64_t version);
bool revokePasskey(db::Connection& conn, const std::string& id, const std::string& userId, int64_t now);
// A registered passkey of an active account, by its credential id.
struct Credential {
  std::string passkeyId, userId, publicKey, rpId, userHandle;
  int64_t signCount = 0;
};
std::optional<Credential> credential(db::Connection& conn, const std::string& credentialId);
void passkeyUsed(db::Connection& conn, const std::string& passkeyId, int64_t signCount, int64_t now);

struct Challenge {
  std::string origin, rpId;
  std::optional<std::string> sessionId;
  int64_t expiresAt = 0;
  bool used = false;
};
void insertChallenge(db::Connection& conn, const std::string& challenge, const std::string& purpose,
                     const std::optional<std::string>& sessionId, const std::optional<std::string>& userId,
                     const std::string& origin, const std::string& rpId, int64_t now, int64_t expiresAt);
std::optional<Challenge> challenge(db::Connection& conn, const std::string& challenge, const std::string& purpose);
void useChallenge(db::Connection& conn, const std::string& challenge, int64_t now);

}  // namespace tesela::modules::auth::store
