#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// Catalogue: each company's concepts with their list price and private cost, and its tax rates.
namespace tesela::modules::catalog {

std::vector<http::Operation> operations(App& app);

inline constexpr const char* kRead = "catalog:read";
inline constexpr const char* kCreate = "catalog:create";
inline constexpr const char* kUpdate = "catalog:update";
inline constexpr const char* kAdmin = "catalog:admin";
inline constexpr const char* kCostRead = "quote_costs:read";
inline constexpr const char* kCostCreate = "quote_costs:create";
inline constexpr const char* kCostUpdate = "quote_costs:update";

// Units offered, in this order.
const std::vector<std::string>& units();

struct TaxRate {
  std::string id, companyId, name, kind, rate;  // rate: the six-decimal fraction
  bool isActive = true, isDefault = false;
  int64_t version = 1;
  // Only active transferred rates are applied to quotes.
  bool applicable() const { return isActive && kind == "transferred"; }
};
std::optional<TaxRate> findTaxRate(db::Connection& conn, const std::string& id);

// Two tax rates, 40 concepts with costs in each demo company.
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::catalog
