#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/catalog/module.h"

// Every SQL statement of the catalogue. Values are always bound; filters arrive checked.
namespace tesela::modules::catalog::store {

struct Item {
  std::string id, companyId, name, nameFolded, unit, unitPrice, currency;
  std::optional<std::string> sku, description, defaultTaxRateId;
  std::optional<std::string> skuFolded;  // written, not read back
  bool isActive = true;
  int64_t version = 1;
  std::optional<std::string> unitCost, costCurrency;  // the private cost, when one exists
  std::optional<int64_t> costVersion;
};

struct ItemFilter {
  std::string companyId;
  std::optional<std::string> search;  // folded
  std::optional<bool> active;
  std::optional<std::string> currency;
  std::optional<std::pair<std::string, std::string>> after;  // id, folded name
  int limit = 50;
};
std::vector<Item> items(db::Connection& conn, const ItemFilter& f);
std::optional<Item> findItem(db::Connection& conn, const std::string& id);
// Whether another concept of the company has this key (folded).
bool skuTaken(db::Connection& conn, const std::string& companyId, const std::string& skuFolded,
              const std::string& exceptId);
void insertItem(db::Connection& conn, const Item& i, int64_t now);
void updateItem(db::Connection& conn, const Item& i, int64_t now);
// Creates the cost or replaces it, raising its own version.
void saveCost(db::Connection& conn, const std::string& itemId, const std::string& unitCost,
              const std::string& currency, bool exists, int64_t now);

std::vector<TaxRate> taxRates(db::Connection& conn, const std::string& companyId);
void insertTaxRate(db::Connection& conn, const TaxRate& r, int64_t now);
void setTaxRate(db::Connection& conn, const TaxRate& r, int64_t now);
// The company's default other than `keepId` stops being one.
void clearDefault(db::Connection& conn, const std::string& companyId, const std::string& keepId, int64_t now);

}  // namespace tesela::modules::catalog::store
