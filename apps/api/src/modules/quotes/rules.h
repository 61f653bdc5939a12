#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The one calculation of a quote's amounts, on exact decimals. Every amount is rounded half away
// from zero to the cent where it is made (per line), and totals are sums of rounded amounts.
namespace tesela::modules::quotes {

struct CalcLine {
  int64_t quantity = 0, unitPrice = 0, discountPct = 0;  // ten-thousandths
  std::optional<int64_t> rate;                           // millionths; none = no tax
  std::optional<int64_t> unitCost;                       // ten-thousandths; none = no cost
};

struct LineAmounts {
  int64_t gross = 0, discount = 0, total = 0, tax = 0;  // cents
};

struct Calculation {
  std::vector<LineAmounts> lines;
  int64_t subtotal = 0, discountTotal = 0, taxTotal = 0, total = 0;  // cents
  int64_t costTotal = 0, estimatedMargin = 0;                        // cents
  bool costsComplete = true;
  std::optional<int64_t> estimatedMarginPct;  // ten-thousandths of a percent; none on a zero base
};

// Nothing when an amount does not fit in 64 bits; `tooLarge` then names the line (or the
// number of lines, for a total).
std::optional<Calculation> calculate(const std::vector<CalcLine>& lines, size_t* tooLarge = nullptr);

// Whether "MM-DD" names a day of the year (02-29 included: a season repeats every year).
bool validMonthDay(const std::string& text);

// The Spanish label of a quote's status.
const char* statusLabel(const std::string& status);
// The printed number of a company's n-th quote: COT-0001.
std::string quoteNumber(int64_t n);

}  // namespace tesela::modules::quotes
