/*
 * Answers a quote calculation request: it reads the lines, resolves each line's tax rate within
 * the request's company, and returns the computed amounts, showing costs only to callers holding
 * the cost permission.
 */
#include <map>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/decimal.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/catalog/module.h"
#include "modules/quotes/handlers.h"
#include "modules/quotes/texts.h"
#include "modules/quotes/wire.h"

namespace tesela::modules::quotes::handlers {

using http::Context;

std::vector<std::optional<int64_t>> lineRates(db::Connection& conn, const Context& ctx,
                                              const std::vector<std::optional<std::string>>& ids) {
  // Caches each looked-up rate id, so a rate repeated on many lines is fetched once.
  std::map<std::string, std::optional<catalog::TaxRate>> seen;
  std::vector<http::Issue> unknown, refused;
  std::vector<std::optional<int64_t>> out(ids.size());
  for (size_t n = 0; n < ids.size(); ++n) {
    // Lines without a rate keep an empty slot at their position.
    if (!ids[n]) continue;
    auto [it, fresh] = seen.try_emplace(*ids[n]);
    if (fresh) it->second = catalog::findTaxRate(conn, *ids[n]);
    const auto& r = it->second;
    const std::string path = "items." + std::to_string(n) + ".taxRateId";
    if (!r || r->companyId != ctx.company()) unknown.push_back({path, texts::kTaxUnknown});
    else if (!r->applicable()) refused.push_back({path, texts::kTaxNotApplicable});
    else out[n] = decimal::parseRate(r->rate);
  }
  // Unknown rates are reported first; inactive ones only when every id is known, each under
  // items.N.taxRateId.
  if (!unknown.empty()) http::failValidation(unknown);
  if (!refused.empty()) {
    nlohmann::json issues = nlohmann::json::array();
    for (const auto& i : refused) issues.push_back({{"path", i.path}, {"message", i.message}});
    throw http::ApiError(texts::kRateInactive.status, texts::kRateInactive.code, texts::kRateInactive.message,
                         {{"issues", issues}});
  }
  return out;
}

Calculation calculateOrFail(const std::vector<CalcLine>& lines) {
  size_t at = 0;
  auto c = quotes::calculate(lines, &at);
  if (!c) {
    // `at` below the line count names the line whose amount did not fit; otherwise the total did
    // not.
    if (at < lines.size()) http::failValidation({{"items." + std::to_string(at) + ".quantity", texts::kLineTooLarge}});
    http::fail(texts::kTooLarge);
  }
  return *c;
}

void calculate(App& app, Context& ctx) {
  // The same flag decides which fields are read and which are returned.
  const bool costs = http::holds(*ctx.principal, ctx.company(), kCostRead);
  const auto in = wire::readCalculation(ctx, costs);
  std::vector<std::optional<std::string>> ids;
  for (const auto& l : in.items) ids.push_back(l.taxRateId);
  const auto rates = lineRates(app.db.connection(), ctx, ids);
  std::vector<CalcLine> lines;
  lines.reserve(in.items.size());
  for (size_t n = 0; n < in.items.size(); ++n) {
    lines.push_back(in.items[n].line);
    // Rates line up with items by index because lineRates returns one slot per id, in order.
    lines.back().rate = rates[n];
  }
  ctx.reply(200, wire::calculation(calculateOrFail(lines), costs));
}

}  // namespace tesela::modules::quotes::handlers
