#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesela::db {
class Connection;
}

// The SQL of the quote builder's pricing lists.
namespace tesela::modules::quotes::store {

struct Settings {
  std::optional<std::string> taxRateId, paymentTerms, baseCityId;
  std::string advancePct = "0.0000";
  int64_t crewSize = 0;
  std::optional<int64_t> version;  // none before the first save
};
// The company's conditions, or the defaults when none were saved.
Settings settings(db::Connection& conn, const std::string& companyId);
void saveSettings(db::Connection& conn, const std::string& companyId, const Settings& s, int64_t now);

struct City {
  std::string id, companyId, name, travelCost, perDiem, currency;
  std::optional<std::string> state;
  int64_t defaultDays = 1, version = 1;
  bool isActive = true;
};
std::vector<City> cities(db::Connection& conn, const std::string& companyId);
std::optional<City> findCity(db::Connection& conn, const std::string& id);
void insertCity(db::Connection& conn, const City& c, int64_t now);
void updateCity(db::Connection& conn, const City& c, int64_t now);
void deleteCity(db::Connection& conn, const std::string& id);

struct Rule {
  std::string id, companyId, name, kind, appliesTo, factor;
  std::optional<std::string> startMd, endMd, weekdays;  // weekdays: "1,5,6"
  std::optional<int64_t> minAttendees, maxAttendees;
  bool isActive = true;
  int64_t version = 1;
};
std::vector<Rule> rules(db::Connection& conn, const std::string& companyId);
std::optional<Rule> findRule(db::Connection& conn, const std::string& id);
void insertRule(db::Connection& conn, const Rule& r, int64_t now);
void updateRule(db::Connection& conn, const Rule& r, int64_t now);
void deleteRule(db::Connection& conn, const std::string& id);

struct PackageItem {
  std::string catalogItemId, catalogItemName, unit, quantity;
  std::optional<int64_t> perAttendees;
  bool isActive = true;  // the concept's
};
struct Package {
  std::string id, companyId, name;
  std::optional<std::string> description;
  bool isActive = true;
  int64_t version = 1;
  std::vector<PackageItem> items;
};
std::vector<Package> packages(db::Connection& conn, const std::string& companyId);
std::optional<Package> findPackage(db::Connection& conn, const std::string& id);
// Creates or replaces the event type with its concepts in order.
void savePackage(db::Connection& conn, const Package& p, bool exists, int64_t now);
void deletePackage(db::Connection& conn, const std::string& id);
// Whether the concept is in the company's catalogue and active.
bool activeConcept(db::Connection& conn, const std::string& companyId, const std::string& id);

}  // namespace tesela::modules::quotes::store
