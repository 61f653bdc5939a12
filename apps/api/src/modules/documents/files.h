#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tesela {
struct Settings;
}

// Where document files live and how upload addresses are signed. Stored files are named by the
// server (upload ids), never by what the client called them.
namespace tesela::modules::documents::files {

std::string pathOf(const Settings& s, const std::string& storageKey);
// Moves a received body into the store under `storageKey`; an existing file is kept as it is.
void keep(const Settings& s, const std::string& from, const std::string& storageKey);
void copy(const Settings& s, const std::string& fromKey, const std::string& toKey);
void remove(const Settings& s, const std::string& storageKey);
std::optional<std::string> read(const Settings& s, const std::string& storageKey);

// SHA-256 of a file, read in chunks, as lower-case hex.
std::string sha256Of(const std::string& path);
// The first `n` bytes of a file.
std::string headOf(const std::string& path, size_t n);

// The signature over an upload's id, size, fingerprint and expiry.
std::string signature(const Settings& s, const std::string& uploadId, int64_t size, const std::string& sha256,
                      int64_t expiresAt);
bool signatureValid(const Settings& s, const std::string& uploadId, int64_t size, const std::string& sha256,
                    int64_t expiresAt, const std::string& sent);

}  // namespace tesela::modules::documents::files
