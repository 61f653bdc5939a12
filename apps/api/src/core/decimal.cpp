/*
 * Implements the scaled-integer helpers. parse reads bounded decimal text as an int64 times
 * 10^scale. format writes a 128-bit scaled value back with exactly scale decimals. mulDivRound
 * multiplies two scaled values in 128 bits and divides with half-away-from-zero rounding. They
 * share no state.
 */
#include "core/decimal.h"

namespace tesela::decimal {

std::optional<int64_t> parse(std::string_view text, int maxDigits, int maxFraction, int scale) {
  // maxDigits + scale <= 18 keeps every result below 10^18, inside int64; money uses 16 + 2. scale
  // must cover maxFraction so no typed decimal is lost.
  if (scale < maxFraction || scale > 6 || maxDigits + scale > 18) return std::nullopt;
  const auto point = text.find('.');
  const auto whole = text.substr(0, point);
  const auto fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // A leading point such as ".5", a sign, or too many integer digits is refused.
  if (whole.empty() || static_cast<int>(whole.size()) > maxDigits) return std::nullopt;
  // A trailing point such as "5." is refused, as is a fraction longer than maxFraction.
  if (point != std::string_view::npos && (fraction.empty() || static_cast<int>(fraction.size()) > maxFraction))
    return std::nullopt;
  int64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  int digits = 0;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    ++digits;
  }
  // Pads to the full scale. For example, "12.5" at scale 2 reads as 125, then becomes 1250.
  for (; digits < scale; ++digits) value *= 10;
  return value;
}

std::string format(Wide value, int scale) {
  const bool negative = value < 0;
  // Built from the magnitude digit by digit: the smallest 128-bit value has no positive twin.
  std::string digits;
  for (Wide v = value; v != 0; v /= 10) {
    const int d = static_cast<int>(v % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (d < 0 ? -d : d)));
  }
  while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
  std::string out = negative ? "-" : "";
  // For example, 5 at scale 2 is padded to "005" and gives "0.05"; zero becomes "0.00".
  out += digits.substr(0, digits.size() - scale);
  if (scale > 0) out += "." + digits.substr(digits.size() - scale);
  return out;
}

std::optional<int64_t> mulDivRound(int64_t a, int64_t b, int64_t den) {
  if (den <= 0) return std::nullopt;
  Wide product = 0;
  if (__builtin_mul_overflow(static_cast<Wide>(a), static_cast<Wide>(b), &product)) return std::nullopt;
  const bool negative = product < 0;
  Wide magnitude = negative ? -product : product;  // |a·b| < 2^126, so this never overflows
  Wide q = magnitude / den;
  // Rounds half away from zero on the magnitude. For example, 7 × 1 ÷ 2 is 3 remainder 1; since 1
  // × 2 >= 2 it becomes 4, and −7 gives −4.
  if ((magnitude % den) * 2 >= den) ++q;
  if (negative) q = -q;
  // The quotient can still exceed 64 bits when den is small.
  if (q > INT64_MAX || q < INT64_MIN) return std::nullopt;
  return static_cast<int64_t>(q);
}

}  // namespace tesela::decimal
