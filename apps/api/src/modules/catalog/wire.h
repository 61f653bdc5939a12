#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/catalog/store.h"

// Requests of the catalogue read and checked, and its records as the contract's JSON.
namespace tesela::modules::catalog::wire {

store::ItemFilter readItemFilter(const http::Context& ctx);

struct ItemInput {
  std::optional<std::string> sku, description, defaultTaxRateId;
  std::string name, unit, unitPrice;
  std::optional<bool> isActive;
  std::optional<std::string> unitCost;  // cost.unitCost on creation
  int64_t version = 0;                  // on edits
};
ItemInput readItem(const http::Context& ctx, bool edit);

struct CostInput {
  std::string unitCost;
  std::optional<int64_t> version;
};
CostInput readCost(const http::Context& ctx);

struct RateInput {
  std::string name, rate;
};
RateInput readNewRate(const http::Context& ctx);
struct RateChange {
  std::optional<bool> isActive;
  bool makeDefault = false;
  int64_t version = 0;
};
RateChange readRateChange(const http::Context& ctx);

// `cost`: whether the person may see costs (otherwise the field is null).
nlohmann::json item(const store::Item& i, bool cost);
std::string itemPage(const std::vector<store::Item>& rows, int limit, bool cost);
nlohmann::json rate(const TaxRate& r);
nlohmann::json rates(const std::vector<TaxRate>& list);

}  // namespace tesela::modules::catalog::wire
