/*
 * Checks the fixed-point arithmetic behind quotes. Figures parse to integers with four decimals
 * and rates to integers with six. Each line is rounded half away from zero to the cent, and totals
 * add those rounded line amounts. Margins use whatever costs are present, and an overflow makes
 * calculate return nothing while naming the line at fault. The helpers build lines from decimal
 * text, so every case reads as the strings a client would send.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/decimal.h"
#include "modules/quotes/rules.h"

using namespace tesela;
using namespace tesela::modules::quotes;

namespace {

// Dereferences the parse, so this helper only accepts text known to be valid.
int64_t fig(const char* text) { return *decimal::parseFigure(text); }
std::string money(int64_t cents) { return decimal::formatMoney(cents); }

// Discount defaults to "0". rate and unitCost stay unset when null, so tests can tell a missing
// tax rate or cost apart from zero.
CalcLine line(const char* q, const char* price, const char* discount = "0", const char* rate = nullptr,
              const char* cost = nullptr) {
  CalcLine l{.quantity = fig(q), .unitPrice = fig(price), .discountPct = fig(discount)};
  if (rate) l.rate = *decimal::parseRate(rate);
  if (cost) l.unitCost = fig(cost);
  return l;
}

}  // namespace

TEST(QuoteFigures, ParsesOnlyTheAcceptedForms) {
  // Four decimal places, so "0.5" is 5000, with at most fourteen integer digits.
  EXPECT_EQ(decimal::parseFigure("12345678901234.5678"), 123456789012345678);
  EXPECT_EQ(decimal::parseFigure("0.5"), 5000);
  EXPECT_EQ(decimal::formatFigure(fig("7")), "7.0000");
  // "123456789012345" has fifteen integer digits; each other entry has a form the parser refuses.
  for (const char* bad : {"", "123456789012345", "1.23456", "-1", "+1", "1.", ".5", "1e3", " 1", "1,5", "0x10"})
    EXPECT_EQ(decimal::parseFigure(bad), std::nullopt) << bad;
  // Six decimal places, so "0.005" is 5000. The rows show one integer digit, a value no greater
  // than 1, and no sign.
  EXPECT_EQ(decimal::parseRate("0.160000"), 160000);
  EXPECT_EQ(decimal::parseRate("0.005"), 5000);
  EXPECT_EQ(decimal::parseRate("1.000000"), 1000000);
  for (const char* bad : {"0.1600001", "10.0", "16", "-0.16", ".16"}) EXPECT_EQ(decimal::parseRate(bad), std::nullopt) << bad;
  // Overflow is reported as no value instead of wrapping.
  EXPECT_EQ(decimal::add(INT64_MAX, 1), std::nullopt);
}

TEST(QuoteCalculation, RoundsEachLineHalfAwayFromZeroToTheCent) {
  struct Case {
    CalcLine in;
    const char *gross, *discount, *total, *tax;
  };
  // Worked cases: 3 × 0.335 = 1.005 gives 1.01. 2.5 × 0.001 = 0.0025 gives 0.00. Half of 10.05 is
  // 5.025, which rounds to 5.03, leaving a total of 5.02. Tax is taken on the rounded total, e.g.
  // 5.02 × 0.16 = 0.8032 gives 0.80.
  const std::vector<Case> cases = {
      {line("1", "0.005"), "0.01", "0.00", "0.01", "0.00"},          // exactly half a cent goes up
      {line("1", "0.0049"), "0.00", "0.00", "0.00", "0.00"},
      {line("3", "0.335"), "1.01", "0.00", "1.01", "0.00"},          // 1.005
      {line("2.5", "0.001"), "0.00", "0.00", "0.00", "0.00"},        // 0.0025
      {line("1", "10.05", "50"), "10.05", "5.03", "5.02", "0.00"},   // discount 5.025
      {line("1", "3", "0", "0.165000"), "3.00", "0.00", "3.00", "0.50"},  // tax 0.495
      {line("1", "5.02", "0", "0.160000"), "5.02", "0.00", "5.02", "0.80"},  // tax 0.8032
      {line("1", "100", "100", "0.160000"), "100.00", "100.00", "0.00", "0.00"},
      {line("0.0001", "0.0001"), "0.00", "0.00", "0.00", "0.00"},
      {line("12345678901234.5678", "1"), "12345678901234.57", "0.00", "12345678901234.57", "0.00"},
  };
  for (const auto& c : cases) {
    const auto r = calculate({c.in});
    ASSERT_TRUE(r) << c.gross;
    const auto& l = r->lines.at(0);
    EXPECT_EQ(money(l.gross), c.gross);
    EXPECT_EQ(money(l.discount), c.discount) << c.gross;
    EXPECT_EQ(money(l.total), c.total) << c.gross;
    EXPECT_EQ(money(l.tax), c.tax) << c.gross;
  }
}

TEST(QuoteCalculation, TotalsAddTheRoundedLineAmounts) {
  // Three half cents: rounding the sum would give 0.02 (0.015 → 0.02) but each line is 0.01.
  const auto r = calculate({line("1", "0.005", "0", "0.160000"), line("1", "0.005"), line("1", "0.005")});
  ASSERT_TRUE(r);
  EXPECT_EQ(money(r->subtotal), "0.03");
  const auto mixed = calculate({line("2", "1500", "10", "0.160000"), line("1", "999.99", "0", "0.080000"),
                                line("4", "12.125", "2.5")});
  ASSERT_TRUE(mixed);
  // 3000.00 − 300.00 → tax 432.00; 999.99 → tax 80.00 (79.9992); 48.50 − 1.21 (1.2125) → no tax.
  EXPECT_EQ(money(mixed->subtotal), "4048.49");
  EXPECT_EQ(money(mixed->discountTotal), "301.21");
  EXPECT_EQ(money(mixed->taxTotal), "512.00");
  EXPECT_EQ(money(mixed->total), "4259.28");
  // An empty list is valid and totals zero.
  EXPECT_EQ(calculate({})->total, 0);
}

TEST(QuoteCalculation, MarginUsesTheCostsThatExist) {
  const auto full = calculate({line("3", "1", "0", nullptr, "0.6667"), line("1", "5", "0", "0.160000", "3.335")});
  ASSERT_TRUE(full);
  // Costs 2.00 (2.0001) and 3.34 (3.335); base 8.00.
  EXPECT_EQ(money(full->costTotal), "5.34");
  EXPECT_TRUE(full->costsComplete);
  // The margin is the pre-tax base minus costs: 8.00 − 5.34 = 2.66, and 2.66 / 8.00 gives 33.2500
  // percent.
  EXPECT_EQ(money(full->estimatedMargin), "2.66");
  EXPECT_EQ(decimal::formatPercent(*full->estimatedMarginPct), "33.2500");

  const auto partial = calculate({line("1", "3", "0", nullptr, "2"), line("1", "6")});
  // costsComplete turns false, but a margin is still computed: the costless line adds nothing to
  // costs while its 6.00 still counts in the base of 9.00.
  EXPECT_FALSE(partial->costsComplete);
  EXPECT_EQ(decimal::formatPercent(*partial->estimatedMarginPct), "77.7778");  // 7 / 9

  const auto loss = calculate({line("1", "3", "0", nullptr, "4")});
  // 3.00 − 4.00 = −1.00 over 3.00 gives a negative percentage.
  EXPECT_EQ(decimal::formatPercent(*loss->estimatedMarginPct), "-33.3333");

  // A fully discounted quote has no base to measure the margin against.
  const auto zero = calculate({line("1", "10", "100", nullptr, "2")});
  EXPECT_EQ(money(zero->estimatedMargin), "-2.00");
  EXPECT_EQ(zero->estimatedMarginPct, std::nullopt);
}

TEST(QuoteCalculation, RefusesWhatDoesNotFitAndNamesTheLine) {
  size_t at = 99;
  // The product on the second line does not fit, and at is set to that line's index, 1.
  EXPECT_EQ(calculate({line("1", "1"), line("99999999999999.9999", "99999999999999.9999")}, &at), std::nullopt);
  EXPECT_EQ(at, 1u);
  // Each line fits; their sum does not.
  std::vector<CalcLine> many(20, line("99999999999999", "100"));  // 10^18 cents each
  at = 99;
  EXPECT_EQ(calculate(many, &at), std::nullopt);
  // The test only requires at to point to some line of the list.
  EXPECT_LT(at, many.size());
}

TEST(PriceRules, MonthDaysOfAnyYear) {
  // 02-29 passes because the check holds for any year, while 04-31 and 02-30 fail. Two-digit month
  // and day joined by a dash are required.
  for (const char* good : {"01-01", "12-31", "02-29", "04-30"}) EXPECT_TRUE(validMonthDay(good)) << good;
  for (const char* bad : {"00-10", "13-01", "04-31", "02-30", "1-01", "01/01", "0a-01", "01-001", ""})
    EXPECT_FALSE(validMonthDay(bad)) << bad;
}
