#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace tesela::updater {

struct VerifyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Checks `data` against a minisign signature file with a minisign public key file, both given
// base64-encoded as one string each (as the release manifest and the build setting carry them).
// Accepts prehashed (BLAKE2b-512) and legacy signatures and always checks the trusted comment.
// Returns the trusted comment; throws VerifyError on any mismatch or undecodable input.
std::string verifyMinisign(std::string_view data, std::string_view signatureFileBase64,
                           std::string_view publicKeyFileBase64);

}  // namespace tesela::updater
