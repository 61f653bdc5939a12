#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/quotes/rules.h"
#include "modules/quotes/store.h"

// Requests of quotes read and checked, and the answers as the contract's JSON.
namespace tesela::modules::quotes::wire {

inline constexpr size_t kMaxItems = 1000;

struct LineInput {
  CalcLine line;  // without its rate, which the handler looks up
  std::optional<std::string> taxRateId;
};
struct CalcInput {
  std::string currency;
  std::vector<LineInput> items;
};
// `withCost`: whether a sent unitCost counts (the person may see costs); otherwise it is ignored.
CalcInput readCalculation(const http::Context& ctx, bool withCost);

// Line amounts in request order and the totals; `costs` only for people who may see costs.
nlohmann::json calculation(const Calculation& c, bool costs);

// ---- Quotes
struct LineContent {
  std::optional<std::string> id, catalogItemId, taxRateId;
  std::string description, unit;
  CalcLine calc;
  bool costSent = false;  // unitCost was sent (null clears it)
};
struct Content {
  std::string title, companyContactId, currency;
  std::optional<std::string> brandId, issuerLegalEntityId, validUntil, scopeText, termsText, internalNotes, projectId;
  std::vector<LineContent> items;
  int64_t version = 0;  // drafts only
};
// `draft`: a save of an existing quote, which carries `version` and `projectId`.
Content readContent(const http::Context& ctx, bool draft);

struct Grants {
  bool costs = false, update = false, create = false;
};
nlohmann::json detail(const store::Quote& q, const Grants& g);
std::string page(const std::vector<store::ListRow>& rows, int limit);
nlohmann::json issuers(const std::vector<store::Issuer>& rows);

}  // namespace tesela::modules::quotes::wire
