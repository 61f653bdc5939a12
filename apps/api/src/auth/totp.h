#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesela::auth {

constexpr int kTotpPeriod = 30;

// RFC 6238 with HMAC-SHA-1: the code of time step `counter`, `digits` long (RFC 4226 truncation).
std::string totpCode(std::string_view secret, int64_t counter, int digits = 6);

// Accepts a 6-digit code of the step of `nowSeconds` or one step either side, but only a step
// later than `lastUsedStep`, so a code that was used once is never accepted again.
// Returns the matched step.
std::optional<int64_t> verifyTotp(std::string_view secret, std::string_view code, int64_t nowSeconds,
                                  int64_t lastUsedStep);

std::string otpauthUrl(std::string_view issuer, std::string_view account, std::string_view base32Secret);

}  // namespace tesela::auth
