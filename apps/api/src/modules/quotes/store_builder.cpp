/*
 * Keeps each company's quote-builder configuration: a single settings row, travel cities, price
 * rules, and packages made of ordered catalogue concepts. Cities and rules are read through column
 * sets built once. Packages are read in two passes: first the header rows, then each package's
 * lines joined to the catalogue for the concept's current name, unit and state. Updates raise a
 * row's version counter in SQL, and saving a package replaces all of its lines. Deletes remove
 * rows outright.
 */
#include "modules/quotes/store_builder.h"

#include "db/columns.h"
#include "db/database.h"

namespace tesela::modules::quotes::store {
namespace {

// Includes version, which is only read: insertCity does not write it and updateCity raises it in
// SQL.
const db::Columns<City>& cityColumns() {
  static const auto columns = db::Columns<City>()
                                  .add("id", &City::id)
                                  .add("company_id", &City::companyId)
                                  .add("name", &City::name)
                                  .add("travel_cost", &City::travelCost)
                                  .add("per_diem", &City::perDiem)
                                  .add("currency", &City::currency)
                                  .add("state", &City::state)
                                  .add("default_days", &City::defaultDays)
                                  .add("version", &City::version)
                                  .add("is_active", &City::isActive);
  return columns;
}

// As with cities, version is read here but never written from the struct.
const db::Columns<Rule>& ruleColumns() {
  static const auto columns = db::Columns<Rule>()
                                  .add("id", &Rule::id)
                                  .add("company_id", &Rule::companyId)
                                  .add("name", &Rule::name)
                                  .add("kind", &Rule::kind)
                                  .add("applies_to", &Rule::appliesTo)
                                  .add("factor", &Rule::factor)
                                  .add("start_md", &Rule::startMd)
                                  .add("end_md", &Rule::endMd)
                                  .add("weekdays", &Rule::weekdays)
                                  .add("min_attendees", &Rule::minAttendees)
                                  .add("max_attendees", &Rule::maxAttendees)
                                  .add("is_active", &Rule::isActive)
                                  .add("version", &Rule::version);
  return columns;
}

}  // namespace

// When the company has no settings row, a default Settings is returned. advance_pct is read as
// text, not as an optional.
Settings settings(db::Connection& conn, const std::string& companyId) {
  auto st = conn.cached(
      "SELECT tax_rate_id, payment_terms, base_city_id, advance_pct, crew_size, version FROM quote_builder_settings "
      "WHERE company_id = ?");
  st->bind(1, companyId);
  if (!st->step()) return {};
  return {st->optionalText(0), st->optionalText(1), st->optionalText(2), st->text(3), st->int64(4), st->int64(5)};
}

// A nonzero s.version means the row exists and is updated with its version raised; zero inserts
// the row. The stored version is not compared with s.version.
void saveSettings(db::Connection& conn, const std::string& companyId, const Settings& s, int64_t now) {
  if (s.version) {
    conn.cached(
            "UPDATE quote_builder_settings SET tax_rate_id = ?, payment_terms = ?, base_city_id = ?, advance_pct = ?, "
            "crew_size = ?, updated_at = ?, version = version + 1 WHERE company_id = ?")
        ->bindAll(s.taxRateId, s.paymentTerms, s.baseCityId, s.advancePct, s.crewSize, now, companyId)
        .run();
  } else {
    conn.cached(
            "INSERT INTO quote_builder_settings (tax_rate_id, payment_terms, base_city_id, advance_pct, crew_size, "
            "updated_at, company_id) VALUES (?, ?, ?, ?, ?, ?, ?)")
        ->bindAll(s.taxRateId, s.paymentTerms, s.baseCityId, s.advancePct, s.crewSize, now, companyId)
        .run();
  }
}

// Returns all of the company's cities, active or not, sorted by name and then id.
std::vector<City> cities(db::Connection& conn, const std::string& companyId) {
  auto st = conn.cached("SELECT " + cityColumns().list() + " FROM quote_cities WHERE company_id = ? ORDER BY name, id");
  st->bind(1, companyId);
  std::vector<City> out;
  while (st->step()) out.push_back(cityColumns().read(*st));
  return out;
}

// There is no company filter; the caller checks the returned companyId.
std::optional<City> findCity(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + cityColumns().list() + " FROM quote_cities WHERE id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return cityColumns().read(*st);
}

void insertCity(db::Connection& conn, const City& c, int64_t now) {
  conn.cached(
          "INSERT INTO quote_cities (id, company_id, name, state, travel_cost, per_diem, currency, default_days, "
          "is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      ->bindAll(c.id, c.companyId, c.name, c.state, c.travelCost, c.perDiem, c.currency, c.defaultDays, c.isActive, now,
                now)
      .run();
}

// company_id and currency are not in the SET list, so both keep their values from creation.
void updateCity(db::Connection& conn, const City& c, int64_t now) {
  conn.cached(
          "UPDATE quote_cities SET name = ?, state = ?, travel_cost = ?, per_diem = ?, default_days = ?, is_active = ?, "
          "updated_at = ?, version = version + 1 WHERE id = ?")
      ->bindAll(c.name, c.state, c.travelCost, c.perDiem, c.defaultDays, c.isActive, now, c.id)
      .run();
}

// Hard delete; nothing else is removed alongside the city.
void deleteCity(db::Connection& conn, const std::string& id) {
  conn.cached("DELETE FROM quote_cities WHERE id = ?")->bind(1, id).run();
}

// Returns all of the company's rules, inactive ones included, sorted by name and then id.
std::vector<Rule> rules(db::Connection& conn, const std::string& companyId) {
  auto st = conn.cached("SELECT " + ruleColumns().list() + " FROM price_rules WHERE company_id = ? ORDER BY name, id");
  st->bind(1, companyId);
  std::vector<Rule> out;
  while (st->step()) out.push_back(ruleColumns().read(*st));
  return out;
}

std::optional<Rule> findRule(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + ruleColumns().list() + " FROM price_rules WHERE id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return ruleColumns().read(*st);
}

void insertRule(db::Connection& conn, const Rule& r, int64_t now) {
  conn.cached(
          "INSERT INTO price_rules (name, kind, applies_to, factor, start_md, end_md, weekdays, min_attendees, "
          "max_attendees, is_active, updated_at, id, company_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      ->bindAll(r.name, r.kind, r.appliesTo, r.factor, r.startMd, r.endMd, r.weekdays, r.minAttendees, r.maxAttendees,
                r.isActive, now, r.id, r.companyId, now)
      .run();
}

// company_id is not updated, so a rule stays with the company it was inserted for.
void updateRule(db::Connection& conn, const Rule& r, int64_t now) {
  conn.cached(
          "UPDATE price_rules SET name = ?, kind = ?, applies_to = ?, factor = ?, start_md = ?, end_md = ?, weekdays = ?, "
          "min_attendees = ?, max_attendees = ?, is_active = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      ->bindAll(r.name, r.kind, r.appliesTo, r.factor, r.startMd, r.endMd, r.weekdays, r.minAttendees, r.maxAttendees,
                r.isActive, now, r.id)
      .run();
}

void deleteRule(db::Connection& conn, const std::string& id) {
  conn.cached("DELETE FROM price_rules WHERE id = ?")->bind(1, id).run();
}

namespace {

// Each package's concepts, with the concept's name, unit and state as they are now.
void readItems(db::Connection& conn, std::vector<Package>& list) {
  // One cached statement serves every package: bind, read all its rows, then reset before the next
  // package. The inner join skips lines whose catalogue item no longer exists, and a NULL
  // per_attendees becomes nullopt.
  auto st = conn.cached(
      "SELECT i.catalog_item_id, c.name, c.unit, i.quantity, i.per_attendees, c.is_active FROM quote_package_items i "
      "JOIN catalog_items c ON c.id = i.catalog_item_id WHERE i.package_id = ? ORDER BY i.position");
  for (auto& p : list) {
    st->bind(1, p.id);
    while (st->step())
      p.items.push_back({st->text(0), st->text(1), st->text(2), st->text(3),
                         st->isNull(4) ? std::nullopt : std::optional<int64_t>(st->int64(4)), st->int64(5) != 0});
    st->reset();
  }
}

// Reads header rows only; items stays empty until readItems fills it.
std::vector<Package> readPackages(db::Statement& st) {
  std::vector<Package> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.optionalText(3), st.int64(4) != 0, st.int64(5), {}});
  return out;
}

// The trailing space lets a WHERE clause be appended directly.
const char* kPackageColumns = "SELECT id, company_id, name, description, is_active, version FROM quote_packages ";

}  // namespace

std::vector<Package> packages(db::Connection& conn, const std::string& companyId) {
  std::vector<Package> list;
  {
    auto st = conn.cached(std::string(kPackageColumns) + "WHERE company_id = ? ORDER BY name, id");
    st->bind(1, companyId);
    list = readPackages(*st);
  }
  readItems(conn, list);
  return list;
}

std::optional<Package> findPackage(db::Connection& conn, const std::string& id) {
  std::vector<Package> list;
  {
    auto st = conn.cached(std::string(kPackageColumns) + "WHERE id = ?");
    st->bind(1, id);
    list = readPackages(*st);
  }
  // A missing package returns early, without running the line query.
  if (list.empty()) return std::nullopt;
  readItems(conn, list);
  return list[0];
}

// exists chooses between update and insert. An update keeps company_id and drops every line, so
// afterwards the stored lines are exactly p.items, at positions 1 to n in vector order.
void savePackage(db::Connection& conn, const Package& p, bool exists, int64_t now) {
  if (exists) {
    conn.cached(
            "UPDATE quote_packages SET name = ?, description = ?, is_active = ?, updated_at = ?, version = version + 1 "
            "WHERE id = ?")
        ->bindAll(p.name, p.description, p.isActive, now, p.id)
        .run();
    conn.cached("DELETE FROM quote_package_items WHERE package_id = ?")->bind(1, p.id).run();
  } else {
    conn.cached(
            "INSERT INTO quote_packages (id, company_id, name, description, is_active, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)")
        ->bindAll(p.id, p.companyId, p.name, p.description, p.isActive, now, now)
        .run();
  }
  auto st = conn.cached(
      "INSERT INTO quote_package_items (package_id, position, catalog_item_id, quantity, per_attendees) "
      "VALUES (?, ?, ?, ?, ?)");
  int64_t position = 0;
  for (const auto& i : p.items) {
    st->bindAll(p.id, ++position, i.catalogItemId, i.quantity, i.perAttendees).run();
    st->reset();
  }
}

void deletePackage(db::Connection& conn, const std::string& id) {
  // Lines go first, then the package row itself.
  conn.cached("DELETE FROM quote_package_items WHERE package_id = ?")->bind(1, id).run();
  conn.cached("DELETE FROM quote_packages WHERE id = ?")->bind(1, id).run();
}

// True only when the concept exists, belongs to companyId and is active. Any of these failing
// gives false.
bool activeConcept(db::Connection& conn, const std::string& companyId, const std::string& id) {
  auto st = conn.cached("SELECT 1 FROM catalog_items WHERE id = ? AND company_id = ? AND is_active = 1");
  st->bindAll(id, companyId);
  return st->step();
}

}  // namespace tesela::modules::quotes::store
