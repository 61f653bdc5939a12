/*
 * Holds every SQL statement of the catalogue. Concepts are read joined to their optional cost row,
 * tax rates are read from their own table, and every write binds its values. Column lists are
 * built once as static Columns maps, so a SELECT's column list and the reading of its row come
 * from one definition. Listing pages by folded name and then id, and fetches one row past the
 * limit so callers can tell whether more rows remain. Updates raise the row's version, and callers
 * compare versions before writing.
 */
#include "modules/catalog/store.h"

#include "db/columns.h"
#include "db/database.h"

namespace tesela::modules::catalog::store {
namespace {


// This order sets both the SELECT list and how rows are read. The k.* columns are NULL for a
// concept without a cost, leaving unitCost, costCurrency and costVersion empty. sku_folded is not
// listed, so skuFolded stays empty on reads.
const db::Columns<Item>& itemColumns() {
  static const auto columns = db::Columns<Item>()
                                  .add("i.id", &Item::id)
                                  .add("i.company_id", &Item::companyId)
                                  .add("i.sku", &Item::sku)
                                  .add("i.name", &Item::name)
                                  .add("i.name_folded", &Item::nameFolded)
                                  .add("i.description", &Item::description)
                                  .add("i.unit", &Item::unit)
                                  .add("i.unit_price", &Item::unitPrice)
                                  .add("i.currency", &Item::currency)
                                  .add("i.default_tax_rate_id", &Item::defaultTaxRateId)
                                  .add("i.is_active", &Item::isActive)
                                  .add("i.version", &Item::version)
                                  .add("k.unit_cost", &Item::unitCost)
                                  .add("k.currency", &Item::costCurrency)
                                  .add("k.version", &Item::costVersion);
  return columns;
}

// The LEFT JOIN keeps concepts that have no cost row.
const char* kItemFrom = " FROM catalog_items i LEFT JOIN catalog_item_costs k ON k.catalog_item_id = i.id";

// Names are unprefixed because rate queries read tax_rates on its own.
const db::Columns<TaxRate>& rateColumns() {
  static const auto columns = db::Columns<TaxRate>()
                                  .add("id", &TaxRate::id)
                                  .add("company_id", &TaxRate::companyId)
                                  .add("name", &TaxRate::name)
                                  .add("kind", &TaxRate::kind)
                                  .add("rate", &TaxRate::rate)
                                  .add("is_active", &TaxRate::isActive)
                                  .add("is_default", &TaxRate::isDefault)
                                  .add("version", &TaxRate::version);
  return columns;
}

// Escapes the LIKE wildcards so a search matches them literally; for example, 50%_off becomes
// %50\%\_off%. The backslash matches the ESCAPE character declared in items().
std::string likeContains(const std::string& folded) {
  std::string p = "%";
  for (char c : folded) {
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += c;
  }
  return p + "%";
}

}  // namespace

std::vector<Item> items(db::Connection& conn, const ItemFilter& f) {
  // Clauses are appended in a fixed order and bound below in the same order, so adding a filter
  // means changing both places in step. With search and after set, the placeholders are company 1,
  // pattern 2 and 3, folded name 4 and 5, id 6 and limit 7.
  std::string sql = "SELECT " + itemColumns().list() + kItemFrom + " WHERE i.company_id = ?";
  if (f.search) sql += " AND (i.name_folded LIKE ? ESCAPE '\\' OR i.sku_folded LIKE ? ESCAPE '\\')";
  if (f.active) sql += " AND i.is_active = ?";
  if (f.currency) sql += " AND i.currency = ?";
  // Resumes strictly after the cursor row. The id breaks ties between equal folded names, matching
  // the ORDER BY.
  if (f.after) sql += " AND (i.name_folded > ? OR (i.name_folded = ? AND i.id > ?))";
  sql += " ORDER BY i.name_folded, i.id LIMIT ?";
  // Each combination of filters produces a different SQL text.
  auto st = conn.cached(sql);
  int i = 0;
  st->bind(++i, f.companyId);
  if (f.search) {
    const auto pattern = likeContains(*f.search);
    st->bind(++i, pattern).bind(++i, pattern);
  }
  if (f.active) st->bind(++i, *f.active);
  if (f.currency) st->bind(++i, *f.currency);
  if (f.after) st->bind(++i, f.after->second).bind(++i, f.after->second).bind(++i, f.after->first);
  // The one extra row tells itemPage whether a next page exists.
  st->bind(++i, f.limit + 1);
  std::vector<Item> out;
  while (st->step()) out.push_back(itemColumns().read(*st));
  return out;
}

std::optional<Item> findItem(db::Connection& conn, const std::string& id) {
  // Looks up by id alone; checking the company is left to the caller.
  auto st = conn.cached("SELECT " + itemColumns().list() + kItemFrom + " WHERE i.id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return itemColumns().read(*st);
}

bool skuTaken(db::Connection& conn, const std::string& companyId, const std::string& skuFolded,
              const std::string& exceptId) {
  // exceptId lets an edit keep its own key. A NULL sku_folded never equals a bound key in SQL.
  auto st = conn.cached("SELECT 1 FROM catalog_items WHERE company_id = ? AND sku_folded = ? AND id <> ?");
  st->bindAll(companyId, skuFolded, exceptId);
  return st->step();
}

void insertItem(db::Connection& conn, const Item& i, int64_t now) {
  auto st = conn.cached(
      "INSERT INTO catalog_items (id, company_id, sku, name, name_folded, sku_folded, description, unit, unit_price, "
      "currency, default_tax_rate_id, is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st->bindAll(i.id, i.companyId, i.sku, i.name, i.nameFolded, i.skuFolded, i.description, i.unit, i.unitPrice,
              i.currency, i.defaultTaxRateId, i.isActive, now, now)
      .run();
}

void updateItem(db::Connection& conn, const Item& i, int64_t now) {
  auto st = conn.cached(
      "UPDATE catalog_items SET sku = ?, name = ?, name_folded = ?, sku_folded = ?, description = ?, unit = ?, "
      "unit_price = ?, default_tax_rate_id = ?, is_active = ?, updated_at = ?, version = version + 1 WHERE id = ?");
  st->bindAll(i.sku, i.name, i.nameFolded, i.skuFolded, i.description, i.unit, i.unitPrice, i.defaultTaxRateId,
              i.isActive, now, i.id)
      .run();
}

void saveCost(db::Connection& conn, const std::string& itemId, const std::string& unitCost,
              const std::string& currency, bool exists, int64_t now) {
  // exists must reflect whether the cost row is present, since an UPDATE that matches no row
  // changes nothing.
  if (exists) {
    auto st = conn.cached(
        "UPDATE catalog_item_costs SET unit_cost = ?, currency = ?, updated_at = ?, version = version + 1 "
        "WHERE catalog_item_id = ?");
    st->bindAll(unitCost, currency, now, itemId).run();
  } else {
    auto st = conn.cached(
        "INSERT INTO catalog_item_costs (catalog_item_id, unit_cost, currency, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?)");
    st->bindAll(itemId, unitCost, currency, now, now).run();
  }
}

std::vector<TaxRate> taxRates(db::Connection& conn, const std::string& companyId) {
  auto st = conn.cached("SELECT " + rateColumns().list() + " FROM tax_rates WHERE company_id = ? ORDER BY name, id");
  st->bind(1, companyId);
  std::vector<TaxRate> out;
  while (st->step()) out.push_back(rateColumns().read(*st));
  return out;
}

void insertTaxRate(db::Connection& conn, const TaxRate& r, int64_t now) {
  auto st = conn.cached(
      "INSERT INTO tax_rates (id, company_id, name, kind, rate, is_active, is_default, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st->bindAll(r.id, r.companyId, r.name, r.kind, r.rate, r.isActive, r.isDefault, now, now).run();
}

void setTaxRate(db::Connection& conn, const TaxRate& r, int64_t now) {
  auto st = conn.cached(
      "UPDATE tax_rates SET is_active = ?, is_default = ?, updated_at = ?, version = version + 1 WHERE id = ?");
  st->bindAll(r.isActive, r.isDefault, now, r.id).run();
}

void clearDefault(db::Connection& conn, const std::string& companyId, const std::string& keepId, int64_t now) {
  auto st = conn.cached(
      "UPDATE tax_rates SET is_default = 0, updated_at = ?, version = version + 1 "
      "WHERE company_id = ? AND is_default = 1 AND id <> ?");
  st->bindAll(now, companyId, keepId).run();
}

}  // namespace tesela::modules::catalog::store

namespace tesela::modules::catalog {

std::optional<TaxRate> findTaxRate(db::Connection& conn, const std::string& id) {
  // Defined after the store namespace so the module's public lookup can reuse the file-local rate
  // column map.
  auto st = conn.cached("SELECT " + store::rateColumns().list() + " FROM tax_rates WHERE id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return store::rateColumns().read(*st);
}

}  // namespace tesela::modules::catalog
