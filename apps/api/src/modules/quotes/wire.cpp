/*
 * Reads a calculation request into a CalcInput, gathering every field problem into one Fields
 * object before a final done(), and renders a finished Calculation back as JSON. Each line's
 * quantity, price, discount and optional cost go through figure(), which accepts figures only as
 * strings. Money is formatted through decimal::formatMoney, and the cost block is added only when
 * the caller says the person may see costs.
 */
#include "modules/quotes/wire.h"

#include <nlohmann/json.hpp>

#include "core/decimal.h"
#include "modules/quotes/texts.h"

namespace tesela::modules::quotes::wire {
namespace {

using http::Fields;
using nlohmann::json;

// A figure sent as a string. `blank`: the value of an absent, null or empty one (none: an issue).
std::optional<int64_t> figure(Fields& f, const json& obj, const char* key, const std::string& path,
                              const char* invalid, std::optional<int64_t> blank = std::nullopt) {
  // The `blank` rule: when it is set, an absent, null or "" member yields that value with no
  // issue. Without it the member is required. For example, discountPct passes 0, so an omitted
  // discount reads as 0, while quantity passes none, so an omitted quantity is an issue.
  auto it = obj.find(key);
  const bool empty = it == obj.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
  if (empty) {
    if (!blank) f.issue(path, invalid);
    return blank;
  }
  // A JSON number gets its own message, separate from the field's `invalid` text. Other non-string
  // types, such as booleans, fall through to `invalid` below.
  if (it->is_number()) {
    f.issue(path, texts::kNumberNotText);
    return std::nullopt;
  }
  auto v = it->is_string() ? decimal::parseFigure(it->get_ref<const std::string&>()) : std::nullopt;
  if (!v) f.issue(path, invalid);
  return v;
}

// Renders a scaled amount as money text for every amount in the answer.
std::string cents(int64_t v) { return decimal::formatMoney(v); }

}  // namespace

CalcInput readCalculation(const http::Context& ctx, bool withCost) {
  const auto& body = ctx.body();
  Fields f(body);
  CalcInput in;
  in.currency = f.oneOf("currency", {"MXN", "USD"});
  auto items = body.find("items");
  if (items == body.end() || !items->is_array()) {
    f.issue("items", texts::kItemsInvalid);
    // Everything below dereferences `items`, so this call must end the request when items is
    // absent or not an array.
    f.done();
  }
  // An oversized list is flagged but still read up to kMaxItems, so per-line issues for the first
  // 1000 entries are reported too. reserve is skipped in that case.
  if (items->size() > kMaxItems) f.issue("items", texts::kTooManyItems);
  else in.items.reserve(items->size());
  for (size_t n = 0; n < items->size() && n < kMaxItems; ++n) {
    const auto& item = (*items)[n];
    const std::string at = "items." + std::to_string(n) + ".";
    // A non-object entry is reported at "items.N" (without the trailing dot) and contributes no
    // line, so later lines shift down in `in.items`.
    if (!item.is_object()) {
      f.issue("items." + std::to_string(n), texts::kItemsInvalid);
      continue;
    }
    LineInput l;
    const auto q = figure(f, item, "quantity", at + "quantity", texts::kQuantityInvalid);
    // Zero is refused in addition to parse failures, because a line must have a positive quantity.
    if (q && *q == 0) f.issue(at + "quantity", texts::kQuantityInvalid);
    const auto p = figure(f, item, "unitPrice", at + "unitPrice", texts::kPriceInvalid);
    const auto d = figure(f, item, "discountPct", at + "discountPct", texts::kDiscountInvalid, 0);
    // The cap 100 * kFigureScale is the figure 100 in parsed units, so "100" passes and "100.0001"
    // is refused.
    if (d && *d > 100 * decimal::kFigureScale) f.issue(at + "discountPct", texts::kDiscountInvalid);
    // value_or(0) keeps the struct complete for fields that failed; those failures are already
    // recorded as issues.
    l.line = {.quantity = q.value_or(0), .unitPrice = p.value_or(0), .discountPct = d.value_or(0)};
    // A cost counts only when the person may see costs and the member is present and not null.
    // Otherwise it is dropped silently. An empty-string cost does reach figure() and is refused
    // there, because no `blank` is passed.
    if (withCost && item.contains("unitCost") && !item["unitCost"].is_null())
      l.line.unitCost = figure(f, item, "unitCost", at + "unitCost", texts::kCostInvalid);
    // Absent or null means no rate. A non-string or empty string is refused. Whether the id exists
    // is left to the handler, as the header notes.
    if (auto t = item.find("taxRateId"); t != item.end() && !t->is_null()) {
      if (t->is_string() && !t->get_ref<const std::string&>().empty()) l.taxRateId = t->get<std::string>();
      else f.issue(at + "taxRateId", texts::kTaxUnknown);
    }
    in.items.push_back(std::move(l));
  }
  f.done();
  return in;
}

json calculation(const Calculation& c, bool costs) {
  json items = json::array();
  // Lines come out in c.lines order, which the header ties to request order.
  for (const auto& l : c.lines)
    items.push_back({{"gross", cents(l.gross)},
                     {"lineDiscount", cents(l.discount)},
                     {"lineTotal", cents(l.total)},
                     {"lineTax", cents(l.tax)}});
  json totals = {{"subtotal", cents(c.subtotal)},
                 {"discountTotal", cents(c.discountTotal)},
                 {"taxTotal", cents(c.taxTotal)},
                 {"total", cents(c.total)}};
  // estimatedMarginPct becomes JSON null when the Calculation holds no percentage.
  if (costs)
    totals["costs"] = {{"costTotal", cents(c.costTotal)},
                       {"costsComplete", c.costsComplete},
                       {"estimatedMargin", cents(c.estimatedMargin)},
                       {"estimatedMarginPct", c.estimatedMarginPct ? json(decimal::formatPercent(*c.estimatedMarginPct))
                                                                   : json(nullptr)}};
  return {{"items", std::move(items)}, {"totals", std::move(totals)}};
}

}  // namespace tesela::modules::quotes::wire
