#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Exact decimals as scaled integers: money and percentages never pass through a double. Products
// of two values (a 16-digit amount by a four-decimal percentage) are taken in 128 bits and
// checked, so an overflow is a refusal, never a wrong figure.
namespace tesela::decimal {

using Wide = __int128;

// Unsigned "digits[.fraction]" with 1 to `maxDigits` integer digits and, when there is a point,
// 1 to `maxFraction` decimals; answers the value times 10^scale (scale >= maxFraction).
std::optional<int64_t> parse(std::string_view text, int maxDigits, int maxFraction, int scale);

// The value scaled by 10^scale written with exactly `scale` decimals ("-" when negative).
std::string format(Wide value, int scale);

// a × b ÷ den rounded half away from zero, or nothing when it does not fit in 64 bits.
std::optional<int64_t> mulDivRound(int64_t a, int64_t b, int64_t den);

// Money: 1 to 16 digits and up to 2 decimals, in cents. Percentages: 1 to 3 digits and up to 4
// decimals, in ten-thousandths of a percent.
inline std::optional<int64_t> parseMoney(std::string_view text) { return parse(text, 16, 2, 2); }
inline std::optional<int64_t> parsePercent(std::string_view text) { return parse(text, 3, 4, 4); }
inline std::string formatMoney(int64_t cents) { return format(cents, 2); }
inline std::string formatPercent(int64_t units) { return format(units, 4); }

// Quote figures (quantities, unit prices and costs, discount percentages): 1 to 14 digits and up to
// 4 decimals, in ten-thousandths.
inline constexpr int64_t kFigureScale = 10'000;
inline std::optional<int64_t> parseFigure(std::string_view text) { return parse(text, 14, 4, 4); }
inline std::string formatFigure(int64_t units) { return format(units, 4); }
// Tax rates: a fraction "0.160000" (one integer digit, up to six decimals), in millionths.
inline constexpr int64_t kRateScale = 1'000'000;
inline std::optional<int64_t> parseRate(std::string_view text) { return parse(text, 1, 6, 6); }
inline std::string formatRate(int64_t millionths) { return format(millionths, 6); }

// a + b, or nothing when it does not fit in 64 bits.
inline std::optional<int64_t> add(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

}  // namespace tesela::decimal
