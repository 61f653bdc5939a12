/*
 * Computes and checks time-based one-time codes and builds the otpauth URL for enrolling an
 * authenticator; verifyTotp calls totpCode once per candidate step.
 */
#include "auth/totp.h"

#include <cstdio>

#include "core/crypto.h"

namespace tesela::auth {

std::string totpCode(std::string_view secret, int64_t counter, int digits) {
  std::string msg(8, '\0');
  // The counter is packed big-endian into eight bytes, e.g. 1 becomes seven zero bytes then 0x01.
  for (int i = 7; i >= 0; --i) {
    msg[static_cast<size_t>(i)] = static_cast<char>(counter & 0xff);
    counter >>= 8;
  }
  std::string mac = crypto::hmacSha1(secret, msg);
  // The low nibble of the last of 20 MAC bytes gives offset 0 to 15, so offset + 3 stays inside;
  // the top bit is masked off below.
  int offset = mac[19] & 0x0f;
  uint32_t bin = (static_cast<uint32_t>(mac[offset] & 0x7f) << 24) |
                 (static_cast<uint32_t>(static_cast<unsigned char>(mac[offset + 1])) << 16) |
                 (static_cast<uint32_t>(static_cast<unsigned char>(mac[offset + 2])) << 8) |
                 static_cast<uint32_t>(static_cast<unsigned char>(mac[offset + 3]));
  uint32_t mod = 1;
  for (int i = 0; i < digits; ++i) mod *= 10;
  char buf[16];
  // Zero-padded to the digit count, e.g. 42 with six digits gives 000042.
  std::snprintf(buf, sizeof buf, "%0*u", digits, bin % mod);
  return buf;
}

std::optional<int64_t> verifyTotp(std::string_view secret, std::string_view code, int64_t nowSeconds,
                                  int64_t lastUsedStep) {
  if (code.size() != 6) return std::nullopt;
  for (char c : code)
    if (c < '0' || c > '9') return std::nullopt;
  // With nowSeconds 90 the step is 3 and steps 2 to 4 are tried; with lastUsedStep 2 only 3 or 4
  // count, earliest first.
  const int64_t step = nowSeconds / kTotpPeriod;
  std::optional<int64_t> matched;
  // Every candidate is computed so the time taken does not tell which step matched.
  for (int64_t s = step - 1; s <= step + 1; ++s) {
    if (crypto::equalConstantTime(totpCode(secret, s), code) && s > lastUsedStep && !matched) matched = s;
  }
  return matched;
}

namespace {
// Letters, digits, - . _ ~ and @ pass through; any other byte becomes uppercase %XX, e.g. a space
// becomes %20.
std::string percentEncode(std::string_view s) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '@') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0xf]);
    }
  }
  return out;
}
}  // namespace

std::string otpauthUrl(std::string_view issuer, std::string_view account, std::string_view base32Secret) {
  return "otpauth://totp/" + percentEncode(issuer) + ":" + percentEncode(account) + "?secret=" +
         std::string(base32Secret) + "&issuer=" + percentEncode(issuer) + "&algorithm=SHA1&digits=6&period=30";
}

}  // namespace tesela::auth
