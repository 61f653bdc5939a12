/*
 * Holds the SQL for users, sessions, memberships, recovery codes, passkeys and WebAuthn
 * challenges. Each column list is built once with db::Columns, whose list() writes the SELECT
 * columns and whose read() fills the struct in the same order. Several updates put a condition in
 * the WHERE clause and report conn.changes() == 1, so only one of two concurrent writers succeeds.
 * Rows that clients may edit carry a version that each change increments.
 */
#include "modules/auth/store.h"

#include "core/crypto.h"
#include "db/columns.h"
#include "db/database.h"

namespace tesela::modules::auth::store {
namespace {

// mfaEnrolled is read from the expression "mfa_enrolled_at IS NOT NULL", not from a stored column
// of its own.
const db::Columns<User>& userColumns() {
  static const auto columns = db::Columns<User>()
                                  .add("id", &User::id)
                                  .add("email", &User::email)
                                  .add("display_name", &User::displayName)
                                  .add("timezone", &User::timezone)
                                  .add("password_hash", &User::passwordHash)
                                  .add("webauthn_handle", &User::webauthnHandle)
                                  .add("password_temporary", &User::passwordTemporary)
                                  .add("mfa_required", &User::mfaRequired)
                                  .add("mfa_enrolled_at IS NOT NULL", &User::mfaEnrolled)
                                  .add("can_use_corporate_view", &User::canUseCorporateView)
                                  .add("totp_secret_enc", &User::totpSecretEnc)
                                  .add("totp_pending_enc", &User::totpPendingEnc)
                                  .add("totp_last_step", &User::totpLastStep);
  return columns;
}

const db::Columns<Passkey>& passkeyColumns() {
  static const auto columns = db::Columns<Passkey>()
                                  .add("id", &Passkey::id)
                                  .add("device_name", &Passkey::deviceName)
                                  .add("backed_up", &Passkey::backedUp)
                                  .add("created_at", &Passkey::createdAt)
                                  .add("last_used_at", &Passkey::lastUsedAt)
                                  .add("version", &Passkey::version);
  return columns;
}

const db::Columns<Session>& sessionColumns() {
  static const auto columns = db::Columns<Session>()
                                  .add("id", &Session::id)
                                  .add("device_label", &Session::deviceLabel)
                                  .add("user_agent", &Session::userAgent)
                                  .add("client_type", &Session::clientType)
                                  .add("created_at", &Session::createdAt)
                                  .add("last_seen_at", &Session::lastSeenAt)
                                  .add("expires_at", &Session::expiresAt)
                                  .add("ip", &Session::ip);
  return columns;
}

}  // namespace

std::optional<User> userByEmail(db::Connection& conn, const std::string& email) {
  // Disabled accounts are excluded, so signing in to one looks like an unknown e-mail.
  auto st = conn.prepare("SELECT " + userColumns().list() + " FROM users WHERE email = ? AND disabled_at IS NULL");
  st.bindAll(email);
  if (!st.step()) return std::nullopt;
  return userColumns().read(st);
}

std::optional<User> userById(db::Connection& conn, const std::string& id) {
  // Unlike userByEmail, this does not filter disabled accounts.
  auto st = conn.cached("SELECT " + userColumns().list() + " FROM users WHERE id = ?");
  st->bindAll(id);
  if (!st->step()) return std::nullopt;
  return userColumns().read(*st);
}

void setPassword(db::Connection& conn, const std::string& userId, const std::string& hash) {
  // Setting a password also clears the temporary flag and increments the version.
  conn.prepare("UPDATE users SET password_hash = ?, password_temporary = 0, version = version + 1 WHERE id = ?")
      .bindAll(hash, userId)
      .run();
}

void setPendingTotp(db::Connection& conn, const std::string& userId, const std::string& sealed) {
  // Overwrites any earlier pending secret.
  conn.prepare("UPDATE users SET totp_pending_enc = ? WHERE id = ?").bindAll(sealed, userId).run();
}

void confirmTotp(db::Connection& conn, const std::string& userId, int64_t step, int64_t now) {
  // In one statement, the pending secret moves to active and the pending column is cleared. The
  // confirming step is recorded, so that step cannot be used again.
  conn.prepare(
          "UPDATE users SET totp_secret_enc = totp_pending_enc, totp_pending_enc = NULL, totp_last_step = ?, "
          "mfa_enrolled_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(step, now, userId)
      .run();
}

bool useTotpStep(db::Connection& conn, const std::string& userId, int64_t step) {
  // The condition on the stored step makes two concurrent uses of one code race to a single winner.
  conn.prepare("UPDATE users SET totp_last_step = ? WHERE id = ? AND totp_last_step < ?").bindAll(step, userId, step).run();
  return conn.changes() == 1;
}

void insertSession(db::Connection& conn, const NewSession& s) {
  conn.prepare(
          "INSERT INTO sessions (id, user_id, token_hash, csrf_hash, client_type, device_label, user_agent, ip, "
          "created_at, last_seen_at, expires_at, verified_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(s.id, s.userId, s.tokenHash, s.csrfHash, s.clientType, s.deviceLabel, s.userAgent, s.ip, s.createdAt,
               s.createdAt, s.expiresAt, s.createdAt)
      .run();
}

void markVerified(db::Connection& conn, const std::string& sessionId, int64_t now) {
  conn.prepare("UPDATE sessions SET verified_at = ? WHERE id = ?").bindAll(now, sessionId).run();
}

void revokeSession(db::Connection& conn, const std::string& sessionId, int64_t now) {
  // The condition keeps the first revocation time when a session is revoked twice.
  conn.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL").bindAll(now, sessionId).run();
}

void revokeOtherSessions(db::Connection& conn, const std::string& userId, const std::string& keepId, int64_t now) {
  // Sessions that are already revoked keep their original time.
  conn.prepare("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND id <> ? AND revoked_at IS NULL")
      .bindAll(now, userId, keepId)
      .run();
}

std::vector<Session> openSessions(db::Connection& conn, const std::string& userId, int64_t now,
                                  const std::optional<std::pair<int64_t, std::string>>& after, int limit) {
  // Keyset paging: the flag parameter turns the cursor off when it is 0. For example, a cursor of
  // (1000, "b") keeps rows created before 1000, or at 1000 with an id below "b".
  auto st = conn.prepare("SELECT " + sessionColumns().list() +
                         " FROM sessions WHERE user_id = ? AND revoked_at IS NULL AND expires_at > ? "
                         "AND (? = 0 OR created_at < ? OR (created_at = ? AND id < ?)) "
                         "ORDER BY created_at DESC, id DESC LIMIT ?");
  const int64_t at = after ? after->first : 0;
  // Asks for limit + 1 rows, such as 21 for a limit of 20, so the caller can tell whether another
  // page exists.
  st.bindAll(userId, now, after ? 1 : 0, at, at, after ? after->second : std::string(), limit + 1);
  std::vector<Session> out;
  while (st.step()) out.push_back(sessionColumns().read(st));
  return out;
}

std::optional<bool> sessionOpen(db::Connection& conn, const std::string& userId, const std::string& sessionId) {
  // Three outcomes: no row means the session is not this person's, false means it is revoked, and
  // true means it is open.
  auto st = conn.prepare("SELECT revoked_at IS NULL FROM sessions WHERE id = ? AND user_id = ?");
  st.bindAll(sessionId, userId);
  if (!st.step()) return std::nullopt;
  return st.int64(0) != 0;
}

std::vector<Company> memberships(db::Connection& conn, const std::string& userId) {
  auto st = conn.cached(
      "SELECT c.id, c.name, c.code, c.slug, c.color, m.role FROM memberships m JOIN companies c ON c.id = m.company_id "
      "WHERE m.user_id = ? ORDER BY c.name, c.id");
  st->bindAll(userId);
  std::vector<Company> out;
  while (st->step()) out.push_back({st->text(0), st->text(1), st->text(2), st->text(3), st->text(4), st->text(5)});
  return out;
}

void replaceRecoveryCodes(db::Connection& conn, const std::string& userId, const std::vector<std::string>& hashes,
                          int64_t now) {
  // Every code of the person is removed first, used ones included, so only the new set remains.
  conn.prepare("DELETE FROM recovery_codes WHERE user_id = ?").bindAll(userId).run();
  auto insert = conn.prepare("INSERT INTO recovery_codes (id, user_id, code_hash, created_at) VALUES (?, ?, ?, ?)");
  for (size_t i = 0; i < hashes.size(); ++i) {
    insert.bindAll(crypto::uuid(), userId, hashes[i], now).run();
    // The reset lets one prepared statement run once per hash.
    insert.reset();
  }
}

std::vector<RecoveryCode> unusedRecoveryCodes(db::Connection& conn, const std::string& userId) {
  auto st = conn.prepare("SELECT id, code_hash FROM recovery_codes WHERE user_id = ? AND used_at IS NULL");
  st.bindAll(userId);
  std::vector<RecoveryCode> out;
  while (st.step()) out.push_back({st.text(0), st.text(1)});
  return out;
}

bool markRecoveryCodeUsed(db::Connection& conn, const std::string& id, int64_t now) {
  // The condition makes two concurrent uses of one code produce a single success.
  conn.prepare("UPDATE recovery_codes SET used_at = ? WHERE id = ? AND used_at IS NULL").bindAll(now, id).run();
  return conn.changes() == 1;
}

int64_t unusedRecoveryCodeCount(db::Connection& conn, const std::string& userId) {
  auto st = conn.prepare("SELECT COUNT(*) FROM recovery_codes WHERE user_id = ? AND used_at IS NULL");
  st.bindAll(userId);
  // COUNT(*) always gives one row, so the step result is not checked.
  st.step();
  return st.int64(0);
}

std::vector<Passkey> passkeys(db::Connection& conn, const std::string& userId) {
  auto st = conn.prepare("SELECT " + passkeyColumns().list() +
                         " FROM passkeys WHERE user_id = ? AND revoked_at IS NULL ORDER BY created_at DESC, id DESC");
  st.bindAll(userId);
  std::vector<Passkey> out;
  while (st.step()) out.push_back(passkeyColumns().read(st));
  return out;
}

std::optional<Passkey> passkey(db::Connection& conn, const std::string& id, const std::string& userId) {
  auto st = conn.prepare("SELECT " + passkeyColumns().list() +
                         " FROM passkeys WHERE id = ? AND user_id = ? AND revoked_at IS NULL");
  st.bindAll(id, userId);
  if (!st.step()) return std::nullopt;
  return passkeyColumns().read(st);
}

int64_t passkeyCount(db::Connection& conn, const std::string& userId) {
  auto st = conn.cached("SELECT COUNT(*) FROM passkeys WHERE user_id = ? AND revoked_at IS NULL");
  st->bindAll(userId);
  st->step();
  return st->int64(0);
}

std::vector<std::string> credentialIds(db::Connection& conn, const std::string& userId,
                                       const std::optional<std::string>& rpId) {
  auto st = conn.prepare(
      "SELECT credential_id FROM passkeys WHERE user_id = ? AND revoked_at IS NULL AND (? IS NULL OR rp_id = ?)");
  // The relying party is bound twice. When it is null, every unrevoked credential of the person is
  // returned.
  st.bindAll(userId, rpId, rpId);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

bool credentialExists(db::Connection& conn, const std::string& credentialId) {
  // This has no filter on user or revocation, so any id ever stored counts as existing.
  auto st = conn.prepare("SELECT 1 FROM passkeys WHERE credential_id = ?");
  st.bindAll(credentialId);
  return st.step();
}

void insertPasskey(db::Connection& conn, const NewPasskey& p, int64_t now) {
  conn.prepare(
          "INSERT INTO passkeys (id, user_id, credential_id, public_key, algorithm, rp_id, sign_count, device_name, "
          "backed_up, transports, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(p.id, p.userId, p.credentialId, p.publicKey, p.algorithm, p.rpId, p.signCount, p.deviceName, p.backedUp,
               p.transports, now)
      .run();
}

void renamePasskey(db::Connection& conn, const std::string& id, const std::string& name, int64_t version) {
  // Nothing is written when the version has moved on, and the caller gets no count back.
  conn.prepare("UPDATE passkeys SET device_name = ?, version = version + 1 WHERE id = ? AND version = ?")
      .bindAll(name, id, version)
      .run();
}

bool revokePasskey(db::Connection& conn, const std::string& id, const std::string& userId, int64_t now) {
  // False when the passkey is missing, belongs to someone else or is already revoked.
  conn.prepare("UPDATE passkeys SET revoked_at = ?, version = version + 1 WHERE id = ? AND user_id = ? AND revoked_at IS NULL")
      .bindAll(now, id, userId)
      .run();
  return conn.changes() == 1;
}

std::optional<Credential> credential(db::Connection& conn, const std::string& credentialId) {
  auto st = conn.prepare(
      "SELECT p.id, p.user_id, p.public_key, p.rp_id, u.webauthn_handle, p.sign_count FROM passkeys p "
      "JOIN users u ON u.id = p.user_id WHERE p.credential_id = ? AND p.revoked_at IS NULL AND u.disabled_at IS NULL");
  st.bindAll(credentialId);
  if (!st.step()) return std::nullopt;
  return Credential{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.int64(5)};
}

void passkeyUsed(db::Connection& conn, const std::string& passkeyId, int64_t signCount, int64_t now) {
  // Stores the presented counter and the time of use.
  conn.prepare("UPDATE passkeys SET sign_count = ?, last_used_at = ? WHERE id = ?").bindAll(signCount, now, passkeyId).run();
}

void insertChallenge(db::Connection& conn, const std::string& challenge, const std::string& purpose,
                     const std::optional<std::string>& sessionId, const std::optional<std::string>& userId,
                     const std::string& origin, const std::string& rpId, int64_t now, int64_t expiresAt) {
  // Expired challenges are deleted each time a new one is stored, so old rows do not pile up.
  conn.prepare("DELETE FROM webauthn_challenges WHERE expires_at < ?").bindAll(now).run();
  conn.prepare(
          "INSERT INTO webauthn_challenges (challenge, purpose, session_id, user_id, origin, rp_id, created_at, "
          "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(challenge, purpose, sessionId, userId, origin, rpId, now, expiresAt)
      .run();
}

std::optional<Challenge> challenge(db::Connection& conn, const std::string& challenge, const std::string& purpose) {
  auto st = conn.prepare(
      "SELECT origin, rp_id, session_id, expires_at, used_at IS NOT NULL FROM webauthn_challenges "
      "WHERE challenge = ? AND purpose = ?");
  st.bindAll(challenge, purpose);
  if (!st.step()) return std::nullopt;
  return Challenge{st.text(0), st.text(1), st.optionalText(2), st.int64(3), st.int64(4) != 0};
}

void useChallenge(db::Connection& conn, const std::string& challenge, int64_t now) {
  // This marks the challenge used without checking whether it already was; the used flag read by
  // challenge() is what tells the two apart.
  conn.prepare("UPDATE webauthn_challenges SET used_at = ? WHERE challenge = ?").bindAll(now, challenge).run();
}

}  // namespace tesela::modules::auth::store
