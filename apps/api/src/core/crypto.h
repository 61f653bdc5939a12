#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesela::crypto {

std::string randomBytes(size_t n);
// Uniformly random text of `length` characters drawn from `alphabet`.
std::string randomText(size_t length, std::string_view alphabet);
std::string uuid();

std::string base64url(std::string_view bytes);
std::optional<std::string> fromBase64url(std::string_view text);
std::string base32(std::string_view bytes);
// Case-insensitive; spaces and '=' padding ignored.
std::optional<std::string> fromBase32(std::string_view text);
std::string hex(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view text);

std::string sha256(std::string_view data);
std::string hmacSha1(std::string_view key, std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
bool equalConstantTime(std::string_view a, std::string_view b);

// Argon2id in libsodium's self-describing string form.
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);
// Argon2id with a smaller memory cost, for short high-entropy codes checked several at a time.
std::string hashCode(std::string_view code);

// Authenticated encryption (XSalsa20-Poly1305) under a 32-byte key; nonce travels with the text.
std::string seal(std::string_view key, std::string_view plaintext);
std::optional<std::string> open(std::string_view key, std::string_view sealed);

}  // namespace tesela::crypto
