/*
 * Reads the quote builder's configuration requests (conditions, cities, pricing rules and event
 * types) and writes those records as JSON. Each reader gathers every problem into one Fields
 * object and finishes with done(). A non-null `version` pointer marks an edit: the reader then
 * also requires version and accepts isActive. Figures are parsed and then rewritten through
 * formatFigure, so the stored text has a single canonical form; the factor check relies on this.
 */
#include "modules/quotes/wire_builder.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/decimal.h"
#include "core/text.h"
#include "modules/quotes/rules.h"
#include "modules/quotes/texts.h"

namespace tesela::modules::quotes::wire {
namespace {

using http::Fields;
using nlohmann::json;

// Maps an optional string to a JSON string, or to null when it is empty.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// Null, absent and blank (isBlank) members are all treated as no value. A `missing` message makes
// the member required. The value is trimmed before its length is measured with http::textLength,
// so "  Oaxaca  " is stored as "Oaxaca" and counted as 6.
std::optional<std::string> text(Fields& f, const json& body, const std::string& key, size_t max,
                                const char* missing = nullptr) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null() || (it->is_string() && isBlank(it->get_ref<const std::string&>()))) {
    if (missing) f.issue(key, missing);
    return std::nullopt;
  }
  if (!it->is_string()) {
    f.issue(key, "Debe ser texto.");
    return std::nullopt;
  }
  auto v = trim(it->get_ref<const std::string&>());
  if (http::textLength(v) > max) {
    f.issue(key, "Debe tener como máximo " + std::to_string(max) + " caracteres.");
    return std::nullopt;
  }
  return v;
}

// A four-decimal figure sent as a string, at most `max` (in ten-thousandths) when given.
std::string figure(Fields& f, const json& body, const std::string& key, const char* invalid,
                   std::optional<int64_t> max = std::nullopt) {
  auto it = body.find(key);
  std::optional<int64_t> v;
  if (it != body.end() && it->is_number()) {
    f.issue(key, texts::kNumberNotText);
    return {};
  }
  if (it != body.end() && it->is_string()) v = decimal::parseFigure(it->get_ref<const std::string&>());
  // `max` is inclusive: advancePct "100" passes and "100.0001" is refused.
  if (!v || (max && *v > *max)) {
    f.issue(key, invalid);
    return {};
  }
  return decimal::formatFigure(*v);
}

// Accepts only JSON integers within [min, max]. On failure it returns `min`, so the record still
// holds an in-range number while the issue stands.
int64_t whole(Fields& f, const json& body, const std::string& key, int64_t min, int64_t max, const char* invalid) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer() || it->get<int64_t>() < min || it->get<int64_t>() > max) {
    f.issue(key, invalid);
    return min;
  }
  return it->get<int64_t>();
}

}  // namespace

store::Settings readSettings(const http::Context& ctx) {
  const auto& body = ctx.body();
  Fields f(body);
  store::Settings s;
  s.taxRateId = text(f, body, "taxRateId", 64);
  s.advancePct = figure(f, body, "advancePct", texts::kAdvanceInvalid, 100 * decimal::kFigureScale);
  s.paymentTerms = text(f, body, "paymentTerms", 4000);
  s.baseCityId = text(f, body, "baseCityId", 64);
  s.crewSize = whole(f, body, "crewSize", 0, 200, texts::kCrewInvalid);
  // version is read only when present and not null. An absent version is how a first save of the
  // conditions arrives.
  if (body.contains("version") && !body["version"].is_null()) s.version = f.integer("version");
  f.done();
  return s;
}

store::City readCity(const http::Context& ctx, int64_t* version) {
  const auto& body = ctx.body();
  Fields f(body);
  store::City c;
  c.name = text(f, body, "name", 120, texts::kCityMissing).value_or("");
  c.state = text(f, body, "state", 120);
  c.travelCost = figure(f, body, "travelCost", texts::kAmountInvalid);
  c.perDiem = figure(f, body, "perDiem", texts::kAmountInvalid);
  c.defaultDays = whole(f, body, "defaultDays", 1, 60, texts::kDaysInvalid);
  // On edits version is required, and isActive keeps its default true unless a boolean is sent. A
  // non-boolean isActive is refused rather than coerced.
  if (version) {
    *version = f.integer("version");
    auto active = body.find("isActive");
    if (active != body.end() && !active->is_boolean()) f.issue("isActive", "Debe ser verdadero o falso.");
    else if (active != body.end()) c.isActive = active->get<bool>();
  }
  f.done();
  return c;
}

store::Rule readRule(const http::Context& ctx, int64_t* version) {
  const auto& body = ctx.body();
  Fields f(body);
  store::Rule r;
  r.name = text(f, body, "name", 120, texts::kNameMissing).value_or("");
  r.kind = f.oneOf("kind", {"season", "weekday", "attendance"});
  r.appliesTo = f.oneOf("appliesTo", {"all", "services", "talent"});
  r.factor = figure(f, body, "factor", texts::kFactorInvalid);
  // Because formatFigure canonicalises, "0", "0.0" and "00.0000" all reach this check as "0.0000"
  // and are refused. A failed parse yields "", which was already reported.
  if (r.factor == "0.0000") f.issue("factor", texts::kFactorInvalid);
  // Only the chosen kind's fields are read, so fields of the other kinds stay nullopt whatever was
  // sent. An invalid kind reads none of them.
  if (r.kind == "season") {
    // key[0] == 's' selects startMd for the first key and endMd for the second.
    for (const char* key : {"startMd", "endMd"}) {
      auto v = text(f, body, key, 5, texts::kMonthDayInvalid);
      if (v && !validMonthDay(*v)) f.issue(key, texts::kMonthDayInvalid);
      (key[0] == 's' ? r.startMd : r.endMd) = v;
    }
  } else if (r.kind == "weekday") {
    auto days = body.find("weekdays");
    // The flags are indexed by weekday 1 to 7, and slot 0 is unused. Duplicates collapse and the
    // list comes out sorted, so [6, 1, 5, 1] is stored as "1,5,6".
    bool seen[8] = {};
    if (days != body.end() && days->is_array() && !days->empty()) {
      for (const auto& d : *days)
        if (d.is_number_integer() && d.get<int64_t>() >= 1 && d.get<int64_t>() <= 7) seen[d.get<int64_t>()] = true;
        else f.issue("weekdays", texts::kWeekdaysInvalid);
      std::string list;
      for (int d = 1; d <= 7; ++d)
        if (seen[d]) list += (list.empty() ? "" : ",") + std::to_string(d);
      r.weekdays = list;
    } else {
      f.issue("weekdays", texts::kWeekdaysInvalid);
    }
  } else if (r.kind == "attendance") {
    // key[1] tells the two keys apart: 'i' in "minAttendees" and 'a' in "maxAttendees".
    for (const char* key : {"minAttendees", "maxAttendees"}) {
      auto v = body.find(key);
      if (v == body.end() || v->is_null()) continue;
      if (!v->is_number_integer() || v->get<int64_t>() < 0 || v->get<int64_t>() > 1'000'000) f.issue(key, texts::kAttendeesInvalid);
      else (key[1] == 'i' ? r.minAttendees : r.maxAttendees) = v->get<int64_t>();
    }
    // At least one bound is needed. Either may be left open, and equal bounds pass the order
    // check.
    if (!r.minAttendees && !r.maxAttendees) f.issue("minAttendees", texts::kAttendeesMissing);
    if (r.minAttendees && r.maxAttendees && *r.minAttendees > *r.maxAttendees) f.issue("maxAttendees", texts::kAttendeesOrder);
  }
  if (version) {
    *version = f.integer("version");
    auto active = body.find("isActive");
    if (active != body.end() && !active->is_boolean()) f.issue("isActive", "Debe ser verdadero o falso.");
    else if (active != body.end()) r.isActive = active->get<bool>();
  }
  f.done();
  return r;
}

store::Package readPackage(const http::Context& ctx, int64_t* version) {
  const auto& body = ctx.body();
  Fields f(body);
  store::Package p;
  p.name = text(f, body, "name", 120, texts::kNameMissing).value_or("");
  p.description = text(f, body, "description", 2000);
  auto items = body.find("items");
  // The list must hold 1 to 200 entries. When it does not, no entry is read at all.
  if (items == body.end() || !items->is_array() || items->empty() || items->size() > 200) {
    f.issue("items", texts::kPackageEmpty);
  } else {
    std::vector<std::string> seen;
    for (size_t n = 0; n < items->size(); ++n) {
      const auto& item = (*items)[n];
      const std::string at = "items." + std::to_string(n) + ".";
      if (!item.is_object()) {
        f.issue("items." + std::to_string(n), texts::kItemsInvalid);
        continue;
      }
      store::PackageItem i;
      auto id = item.find("catalogItemId");
      if (id != item.end() && id->is_string() && !id->get_ref<const std::string&>().empty()) i.catalogItemId = id->get<std::string>();
      else f.issue(at + "catalogItemId", texts::kConceptUnknown);
      // The search is linear over at most 200 ids. An entry with a missing id records "" in
      // `seen`, so a second entry missing its id also gets the "twice" issue.
      if (std::ranges::find(seen, i.catalogItemId) != seen.end()) f.issue(at + "catalogItemId", texts::kConceptTwice);
      seen.push_back(i.catalogItemId);
      const auto q = item.find("quantity");
      std::optional<int64_t> quantity;
      // A quantity must be a string here; a JSON number gets kQuantityInvalid rather than
      // kNumberNotText. Zero is refused as well.
      if (q != item.end() && q->is_string()) quantity = decimal::parseFigure(q->get_ref<const std::string&>());
      if (!quantity || *quantity == 0) f.issue(at + "quantity", texts::kQuantityInvalid);
      else i.quantity = decimal::formatFigure(*quantity);
      auto per = item.find("perAttendees");
      if (per != item.end() && !per->is_null()) {
        // perAttendees is optional, but when it is sent it must be an integer from 1 to 1,000,000.
        if (!per->is_number_integer() || per->get<int64_t>() < 1 || per->get<int64_t>() > 1'000'000)
          f.issue(at + "perAttendees", texts::kAttendeesInvalid);
        else i.perAttendees = per->get<int64_t>();
      }
      // Entries with issues are still pushed, which keeps `p.items` aligned with the request
      // indexes used in the issue paths.
      p.items.push_back(std::move(i));
    }
  }
  if (version) {
    *version = f.integer("version");
    auto active = body.find("isActive");
    if (active != body.end() && !active->is_boolean()) f.issue("isActive", "Debe ser verdadero o falso.");
    else if (active != body.end()) p.isActive = active->get<bool>();
  }
  f.done();
  return p;
}

json package(const store::Package& p) {
  json items = json::array();
  for (const auto& i : p.items)
    items.push_back({{"catalogItemId", i.catalogItemId},
                     {"catalogItemName", i.catalogItemName},
                     {"quantity", i.quantity},
                     {"perAttendees", i.perAttendees ? json(*i.perAttendees) : json(nullptr)},
                     {"unit", i.unit},
                     {"isActive", i.isActive}});
  return {{"id", p.id},
          {"version", p.version},
          {"name", p.name},
          {"description", opt(p.description)},
          {"isActive", p.isActive},
          {"items", std::move(items)}};
}

// Turns the stored list back into numbers one character at a time. This works because readRule
// writes only the single digits 1 to 7 joined by commas: "1,5,6" becomes [1, 5, 6].
json rule(const store::Rule& r) {
  json weekdays = nullptr;
  if (r.weekdays) {
    weekdays = json::array();
    for (char c : *r.weekdays)
      if (c != ',') weekdays.push_back(c - '0');
  }
  auto count = [](const std::optional<int64_t>& v) { return v ? json(*v) : json(nullptr); };
  return {{"id", r.id},
          {"version", r.version},
          {"name", r.name},
          {"kind", r.kind},
          {"appliesTo", r.appliesTo},
          {"factor", r.factor},
          {"startMd", opt(r.startMd)},
          {"endMd", opt(r.endMd)},
          {"weekdays", weekdays},
          {"minAttendees", count(r.minAttendees)},
          {"maxAttendees", count(r.maxAttendees)},
          {"isActive", r.isActive}};
}

json city(const store::City& c) {
  return {{"id", c.id},
          {"version", c.version},
          {"name", c.name},
          {"state", opt(c.state)},
          {"travelCost", c.travelCost},
          {"perDiem", c.perDiem},
          {"currency", c.currency},
          {"defaultDays", c.defaultDays},
          {"isActive", c.isActive}};
}

json config(const store::Settings& s, const std::vector<store::City>& cities,
            const std::vector<store::Rule>& rules, const std::vector<store::Package>& packages) {
  json list = json::array(), ruleList = json::array(), packageList = json::array();
  for (const auto& p : packages) packageList.push_back(package(p));
  for (const auto& c : cities) list.push_back(city(c));
  for (const auto& r : rules) ruleList.push_back(rule(r));
  return {{"settings",
           {{"taxRateId", opt(s.taxRateId)},
            {"advancePct", s.advancePct},
            {"paymentTerms", opt(s.paymentTerms)},
            {"baseCityId", opt(s.baseCityId)},
            {"crewSize", s.crewSize},
            {"version", s.version ? json(*s.version) : json(nullptr)}}},
          {"cities", std::move(list)},
          {"rules", std::move(ruleList)},
          {"packages", std::move(packageList)}};
}

}  // namespace tesela::modules::quotes::wire
