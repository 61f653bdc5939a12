/*
 * Builds the content-security policy text for bundle pages, makes a random per-load nonce with
 * libsodium, and reduces a URL to its scheme-and-authority origin.
 */
#include "app/policy.h"

#include <sodium.h>

#include <stdexcept>

namespace tesela::app {

std::string contentSecurityPolicy(const PolicyHosts& hosts, const std::vector<std::string>& scriptHashes,
                                  std::string_view nonce) {
  // Appends each non-empty source that head does not already contain after a space; join("'self'",
  // {"a", "a", ""}) gives "'self' a".
  auto join = [](std::string head, const std::vector<std::string>& more) {
    for (const auto& m : more) {
      if (!m.empty() && head.find(" " + m) == std::string::npos) head += " " + m;
    }
    return head;
  };
  std::string script = join("'self'", scriptHashes);
  // An empty nonce adds no nonce source, leaving only 'self' and the hashes.
  if (!nonce.empty()) script += " 'nonce-" + std::string(nonce) + "'";
  return "default-src 'self'; script-src " + script + "; connect-src " + join("'self'", hosts.connect) +
         "; img-src " + join("'self' data: blob:", hosts.image) +
         "; style-src 'self' 'unsafe-inline'; font-src 'self' data:; frame-ancestors 'none'; object-src 'none'; "
         "base-uri 'self'";
}

std::string newNonce() {
  // sodium_init may be called more than once; a negative result means the library cannot be used.
  if (sodium_init() < 0) throw std::runtime_error("libsodium no se pudo iniciar");
  // 18 random bytes encode to 24 base64 characters with no padding; the buffer length also counts
  // the terminating null.
  unsigned char raw[18];
  randombytes_buf(raw, sizeof raw);
  char b64[sodium_base64_ENCODED_LEN(sizeof raw, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, raw, sizeof raw, sodium_base64_VARIANT_ORIGINAL);
  return b64;
}

std::string originOf(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return {};
  auto end = url.find_first_of("/?#", scheme + 3);
  std::string_view origin = url.substr(0, end);
  if (origin.size() == scheme + 3) return {};
  return std::string(origin);
}

}  // namespace tesela::app
