/*
 * Wraps libsodium and OpenSSL as string-in, string-out helpers: random bytes and text, version-4
 * UUIDs, base64url, base32 and hex codecs, SHA-256 and HMAC digests, constant-time comparison,
 * Argon2id hashing and secret-box sealing. Binary data travels in std::string, so results may
 * contain NUL bytes. The helpers that draw randomness, hash passwords or seal first call
 * ensureSodium, which initialises libsodium once per process. seal composes randomBytes and
 * base64url, and open undoes it through fromBase64url. The sealed form is therefore base64url text
 * of the nonce followed by the ciphertext and its tag.
 */
#include "core/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <mutex>
#include <stdexcept>

namespace tesela::crypto {
namespace {

// std::call_once runs sodium_init at most once. If the lambda throws, call_once leaves the flag
// unset, so the next caller tries to initialise again instead of going on with an uninitialised
// library.
void ensureSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium no se pudo iniciar");
  });
}

// URL-safe base64 alphabet: index 62 is '-' and index 63 is '_', the same values fromBase64url
// maps back.
constexpr std::string_view kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Base32 alphabet of A–Z followed by 2–7, so index 26 is '2' and index 31 is '7'.
constexpr std::string_view kB32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

}  // namespace

std::string randomBytes(size_t n) {
  ensureSodium();
  std::string out(n, '\0');
  // Fills all n bytes from libsodium's generator; n = 0 gives an empty string.
  randombytes_buf(out.data(), n);
  return out;
}

std::string randomText(size_t length, std::string_view alphabet) {
  ensureSodium();
  std::string out;
  out.reserve(length);
  // randombytes_uniform returns an index below the alphabet size without modulo bias, so every
  // character is equally likely.
  for (size_t i = 0; i < length; ++i)
    out.push_back(alphabet[randombytes_uniform(static_cast<uint32_t>(alphabet.size()))]);
  return out;
}

std::string uuid() {
  std::string b = randomBytes(16);
  // Version nibble: keeps the low four bits of byte 6 and forces the high four to 0100, so the
  // 13th hex digit is always '4'.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  // Variant bits: the top two bits of byte 8 become 10, so the 17th hex digit is one of 8, 9, a or
  // b.
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  std::string h = hex(b);
  // Splits the 32 hex digits 8-4-4-4-12 into a 36-character string.
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

std::string base64url(std::string_view bytes) {
  std::string out;
  // Unpadded output length: 1 byte gives 2 characters, 2 give 3, 3 give 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  uint32_t buf = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    // Only the low bits of buf matter. At most 5 bits are pending before this shift, so at most 13
    // are live and the bits shifted out are already spent.
    buf = (buf << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kB64[(buf >> bits) & 0x3f]);
    }
  }
  // Two or four leftover bits are padded with zeros on the right, and no '=' is written. For
  // example, the byte 0xFF emits '_' (63), then its last two bits become 110000 = 48, giving "_w".
  if (bits > 0) out.push_back(kB64[(buf << (6 - bits)) & 0x3f]);
  return out;
}

std::optional<std::string> fromBase64url(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  uint32_t buf = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    // Accepts both the URL-safe and the standard base64 symbols for 62 and 63, so text from either
    // alphabet decodes.
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-' || c == '+') v = 62;
    else if (c == '_' || c == '/') v = 63;
    else return std::nullopt;
    // Each character adds 6 bits, and a byte comes out whenever 8 or more are pending. Four
    // characters therefore yield three bytes.
    buf = (buf << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buf >> bits) & 0xff));
    }
  }
  if (bits >= 6) return std::nullopt;  // a lone trailing character cannot encode a byte
  return out;
}

// Same bit-buffer scheme as base64url, but emits 5-bit groups.
std::string base32(std::string_view bytes) {
  std::string out;
  uint32_t buf = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buf = (buf << 8) | c;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(kB32[(buf >> bits) & 0x1f]);
    }
  }
  // Pads the final group with zeros and writes no '='. For example, the byte 0xFF gives '7' (31),
  // then 111 becomes 11100 = 28, which is '4', so the result is "74".
  if (bits > 0) out.push_back(kB32[(buf << (5 - bits)) & 0x1f]);
  return out;
}

std::optional<std::string> fromBase32(std::string_view text) {
  std::string out;
  uint32_t buf = 0;
  int bits = 0;
  for (char c : text) {
    // Spaces and '=' are skipped wherever they appear, not only at the end.
    if (c == ' ' || c == '=') continue;
    int v;
    // Upper- and lower-case letters map to the same values, which makes decoding case-insensitive.
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a';
    else if (c >= '2' && c <= '7') v = c - '2' + 26;
    else return std::nullopt;
    buf = (buf << 5) | static_cast<uint32_t>(v);
    bits += 5;
    // Whole bytes come out as soon as 8 bits are pending. Fewer than 8 bits left at the end are
    // dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buf >> bits) & 0xff));
    }
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first, in lowercase, so each byte becomes two characters.
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0xf]);
  }
  return out;
}

std::optional<std::string> fromHex(std::string_view text) {
  // An odd length cannot form whole bytes. Empty text passes and decodes to an empty string.
  if (text.size() % 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Upper- and lower-case digits are both accepted; for example, "aF" gives 10 × 16 + 15 = 175.
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::string sha256(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // One-shot digest; len is set to the digest size, 32 bytes for SHA-256.
  EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string hmacSha1(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Produces a 20-byte tag, the size of a SHA-1 digest.
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Produces a 32-byte tag.
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

bool equalConstantTime(std::string_view a, std::string_view b) {
  // Different lengths return at once, so only the length can show in the timing.
  if (a.size() != b.size()) return false;
  // Two empty views are equal without calling sodium_memcmp. Otherwise sodium_memcmp compares
  // every byte regardless of where they differ.
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hashPassword(std::string_view password) {
  ensureSodium();
  // crypto_pwhash_str writes a NUL-terminated string into this buffer. Returning it as std::string
  // copies up to that NUL.
  char out[crypto_pwhash_STRBYTES];
  // Uses libsodium's interactive time and memory limits. A nonzero result means the hash could not
  // be computed, and the function throws instead of returning an empty hash.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("sin memoria para calcular el hash de la contraseña");
  return out;
}

std::string hashCode(std::string_view code) {
  ensureSodium();
  char out[crypto_pwhash_STRBYTES];
  // Same time limit as hashPassword but a fixed 8 MiB of memory.
  if (crypto_pwhash_str(out, code.data(), code.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE, 8u * 1024 * 1024) != 0)
    throw std::runtime_error("sin memoria para calcular el hash del código");
  return out;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
  ensureSodium();
  // The stored string carries its own algorithm and limits, so hashes from both hashPassword and
  // hashCode verify here.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string seal(std::string_view key, std::string_view plaintext) {
  ensureSodium();
  // The key must be exactly crypto_secretbox_KEYBYTES (32) raw bytes.
  if (key.size() != crypto_secretbox_KEYBYTES) throw std::runtime_error("clave de cifrado de tamaño incorrecto");
  // A fresh random nonce for each call, so sealing the same text twice gives different output.
  std::string nonce = randomBytes(crypto_secretbox_NONCEBYTES);
  // The box is the 16-byte tag plus the ciphertext, the same length as the plaintext.
  std::string out(crypto_secretbox_MACBYTES + plaintext.size(), '\0');
  crypto_secretbox_easy(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(),
                        reinterpret_cast<const unsigned char*>(nonce.data()),
                        reinterpret_cast<const unsigned char*>(key.data()));
  // For example, a 5-byte plaintext gives 24 + 16 + 5 = 45 bytes, which is 60 base64url
  // characters.
  return base64url(nonce + out);
}

std::optional<std::string> open(std::string_view key, std::string_view sealed) {
  ensureSodium();
  auto raw = fromBase64url(sealed);
  // Rejects bad encoding, a wrong key size, or input too short to hold a nonce and a tag (40
  // bytes), before any pointer arithmetic.
  if (!raw || key.size() != crypto_secretbox_KEYBYTES ||
      raw->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(raw->data());
  // The box starts right after the nonce prefix that seal wrote.
  const auto* box = nonce + crypto_secretbox_NONCEBYTES;
  size_t boxLen = raw->size() - crypto_secretbox_NONCEBYTES;
  // Plaintext length is the box length minus the tag. The size check above keeps this from going
  // negative.
  std::string out(boxLen - crypto_secretbox_MACBYTES, '\0');
  // Fails when the tag does not match, which covers both a wrong key and altered text.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), box, boxLen, nonce,
                                 reinterpret_cast<const unsigned char*>(key.data())) != 0)
    return std::nullopt;
  return out;
}

}  // namespace tesela::crypto
