/*
 * Holds the one calculation of a quote's amounts in integer fixed-point, with small helpers for
 * month-days, status labels and quote numbers. calculate goes through the lines in order. For each
 * line it computes gross, discount, net and tax in cents with mulDivRound, and adds each into
 * running totals with add, which reports overflow. Costs are summed only for lines that have one.
 * The grand total, the margin and the margin percent come last. Any amount that does not fit makes
 * refuse report the line index, or the line count for a total.
 */
#include "modules/quotes/rules.h"

#include <string>
#include <utility>

#include "core/decimal.h"

namespace tesela::modules::quotes {
namespace {

// Four-decimal figure × four-decimal figure is in 10^-8: to cents divides by 10^6. So do cents ×
// a four-decimal percent ÷ 100, and cents × a six-decimal fraction.
constexpr int64_t kToCents = 1'000'000;

}  // namespace

std::optional<Calculation> calculate(const std::vector<CalcLine>& lines, size_t* tooLarge) {
  using decimal::add;
  using decimal::mulDivRound;
  Calculation c;
  c.lines.reserve(lines.size());
  auto refuse = [&](size_t at) -> std::optional<Calculation> {
    if (tooLarge) *tooLarge = at;
    return std::nullopt;
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    const auto& l = lines[n];
    LineAmounts a;
    // Quantity 2 (20000) × price 12500 (125000000) ÷ 10^6 gives 2,500,000 cents, which is
    // 25,000.00.
    const auto gross = mulDivRound(l.quantity, l.unitPrice, kToCents);
    if (!gross) return refuse(n);
    a.gross = *gross;
    // A 5 % discount (50000) on 2,500,000 cents gives 125,000 cents.
    a.discount = *mulDivRound(a.gross, l.discountPct, kToCents);  // at most the gross: it fits
    a.total = a.gross - a.discount;
    if (l.rate) {
      // A 16 % rate (160000 millionths) on 2,375,000 cents gives 380,000 cents; a line without a
      // rate keeps zero tax.
      const auto tax = mulDivRound(a.total, *l.rate, kToCents);
      if (!tax) return refuse(n);
      a.tax = *tax;
    }
    const auto subtotal = add(c.subtotal, a.gross), discounts = add(c.discountTotal, a.discount),
               taxes = add(c.taxTotal, a.tax);
    if (!subtotal || !discounts || !taxes) return refuse(n);
    c.subtotal = *subtotal, c.discountTotal = *discounts, c.taxTotal = *taxes;
    // A line without a cost marks the costs incomplete, but the other lines' costs are still
    // summed, so costTotal and the margin cover only the known costs.
    if (l.unitCost) {
      const auto cost = mulDivRound(l.quantity, *l.unitCost, kToCents);
      const auto sum = cost ? add(c.costTotal, *cost) : std::nullopt;
      if (!sum) return refuse(n);
      c.costTotal = *sum;
    } else {
      c.costsComplete = false;
    }
    c.lines.push_back(a);
  }
  const int64_t base = c.subtotal - c.discountTotal;  // never negative: each discount is at most its gross
  const auto total = add(base, c.taxTotal);
  if (!total) return refuse(lines.size());
  c.total = *total;
  c.estimatedMargin = base - c.costTotal;  // both non-negative: cannot overflow
  // Margin over what the client pays before tax, as a percent with four decimals.
  if (base != 0) c.estimatedMarginPct = mulDivRound(c.estimatedMargin, kToCents, base);
  // A zero base only leaves the percent empty; only a result that does not fit is refused.
  if (base != 0 && !c.estimatedMarginPct) return refuse(lines.size());
  return c;
}

bool validMonthDay(const std::string& text) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (text.size() != 5 || text[2] != '-') return false;
  // Exactly "MM-DD" with four digits: "1-05" and "13-01" both fail, "02-29" passes.
  for (size_t i : {0, 1, 3, 4})
    if (text[i] < '0' || text[i] > '9') return false;
  const int month = (text[0] - '0') * 10 + (text[1] - '0'), day = (text[3] - '0') * 10 + (text[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= days[month - 1];
}

const char* statusLabel(const std::string& status) {
  static const std::pair<const char*, const char*> labels[] = {
      {"draft", "Borrador"},         {"pending_approval", "Pendiente de aprobación"},
      {"approved", "Aprobada"},      {"sent", "Enviada"},
      {"accepted", "Aceptada"},      {"rejected", "Rechazada"},
      {"expired", "Vencida"},        {"cancelled", "Cancelada"}};
  for (const auto& [key, label] : labels)
    if (status == key) return label;
  // An unknown status prints as the draft label.
  return "Borrador";
}

std::string quoteNumber(int64_t n) {
  std::string digits = std::to_string(n);
  // Padded to at least four digits and never cut: 12 gives "COT-0012", 12345 gives "COT-12345".
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "COT-" + digits;
}

}  // namespace tesela::modules::quotes
