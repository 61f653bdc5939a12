#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tesela::auth::webauthn {

constexpr int kAlgES256 = -7;
constexpr int kAlgRS256 = -257;

enum Flags : uint8_t { UserPresent = 0x01, UserVerified = 0x04, BackupEligible = 0x08, BackedUp = 0x10, AttestedData = 0x40 };

struct AuthenticatorData {
  std::string rpIdHash;  // 32 bytes
  uint8_t flags = 0;
  uint32_t signCount = 0;
  std::string credentialId;   // only with attested credential data
  std::string publicKeyCose;  // idem
};

// Parses authenticator data; `error` gets a short reason when it returns false.
bool parseAuthenticatorData(std::string_view bytes, AuthenticatorData& out, std::string& error);

// Parses a CBOR attestation object ({fmt, attStmt, authData}) and its authenticator data.
bool parseAttestationObject(std::string_view bytes, std::string& fmt, AuthenticatorData& out, std::string& error);

// The COSE algorithm of a credential public key (ES256 on P-256 or RS256), 0 when unsupported.
int coseAlgorithm(std::string_view cose);

// Verifies `signature` over `data` with a COSE public key (ES256: DER ECDSA; RS256: PKCS#1 v1.5).
bool verifySignature(std::string_view cose, std::string_view data, std::string_view signature);

}  // namespace tesela::auth::webauthn
