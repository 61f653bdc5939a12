/*
 * Translates between JSON and the catalogue's store types. Readers pull each field from a request,
 * record any problems per field on a Fields collector, and finish with done. Writers turn concepts
 * and tax rates into reply JSON. Money figures and rates travel only as strings and are normalised
 * by the decimal helpers before they reach store. The single-concept writer builds a json value
 * while the page writer streams the same shape with JsonWriter, so both must list the same fields.
 */
#include "modules/catalog/wire.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/decimal.h"
#include "core/text.h"
#include "http/json_writer.h"
#include "http/scope.h"
#include "modules/catalog/texts.h"
#include "modules/crm/module.h"

namespace tesela::modules::catalog::wire {
namespace {

using http::Fields;
using nlohmann::json;

// Writes JSON null for an empty optional rather than leaving the key out.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// A trimmed text member; blank is nothing (or an issue when required).
std::optional<std::string> text(Fields& f, const json& body, const std::string& key, size_t max,
                                const char* missing = nullptr) {
  auto it = body.find(key);
  // A missing key, null and a blank string all count as not given, and only then is missing
  // reported; a non-string value gets its own message.
  if (it == body.end() || it->is_null() || (it->is_string() && isBlank(it->get_ref<const std::string&>()))) {
    if (missing) f.issue(key, missing);
    return std::nullopt;
  }
  if (!it->is_string()) {
    f.issue(key, "Debe ser texto.");
    return std::nullopt;
  }
  auto v = trim(it->get_ref<const std::string&>());
  // The length limit is checked on the trimmed value, as measured by http::textLength.
  if (http::textLength(v) > max) {
    f.issue(key, "Debe tener como máximo " + std::to_string(max) + " caracteres.");
    return std::nullopt;
  }
  return v;
}

// A quote figure sent as a string, answered in its normalised four-decimal form.
std::optional<std::string> figure(Fields& f, const json& obj, const std::string& key, const std::string& path,
                                  const char* invalid) {
  auto it = obj.find(key);
  // Unlike text, a figure is always required. path names where the figure sits, such as
  // cost.unitCost inside the cost object.
  if (it == obj.end() || it->is_null()) {
    f.issue(path, invalid);
    return std::nullopt;
  }
  // JSON numbers are refused with their own message, so a figure is only ever taken from its text.
  if (it->is_number()) {
    f.issue(path, texts::kNumberNotText);
    return std::nullopt;
  }
  const auto v = it->is_string() ? decimal::parseFigure(it->get_ref<const std::string&>()) : std::nullopt;
  if (!v) {
    f.issue(path, invalid);
    return std::nullopt;
  }
  return decimal::formatFigure(*v);
}

std::optional<bool> flag(Fields& f, const json& body, const std::string& key) {
  auto it = body.find(key);
  // Absent and null mean no change. Any non-boolean value, including the strings true and false,
  // is an issue.
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) {
    f.issue(key, texts::kYesNo);
    return std::nullopt;
  }
  return it->get<bool>();
}

}  // namespace

store::ItemFilter readItemFilter(const http::Context& ctx) {
  store::ItemFilter out;
  std::vector<http::Issue> issues;
  // The search is folded the same way as name_folded and sku_folded, so matching ignores whatever
  // foldName removes.
  if (auto s = http::queryText(ctx, "search", 200)) out.search = crm::foldName(*s);
  if (auto a = http::queryText(ctx, "active", 5)) {
    // active and currency accept only exact values. Problems with both are collected and refused
    // together before paging is read.
    if (*a != "true" && *a != "false") issues.push_back({"active", texts::kTrueFalse});
    out.active = *a == "true";
  }
  if (auto c = http::queryText(ctx, "currency", 3)) {
    if (*c != "MXN" && *c != "USD") issues.push_back({"currency", texts::kCurrencyInvalid});
    out.currency = *c;
  }
  if (!issues.empty()) http::failValidation(issues);
  const auto page = http::readPage(ctx, 100, 50);
  out.limit = page.limit;
  // The cursor's first part is the id and its second the folded name, the same order that
  // ItemFilter::after and nextCursor use.
  if (auto p = page.position<std::string, std::string>()) out.after = std::pair{std::get<0>(*p), std::get<1>(*p)};
  return out;
}

ItemInput readItem(const http::Context& ctx, bool edit) {
  const auto& body = ctx.body();
  Fields f(body);
  ItemInput in;
  in.sku = text(f, body, "sku", 40);
  // name, unit and unitPrice are required on edits as well, so an update resends the whole
  // concept.
  in.name = text(f, body, "name", 200, texts::kNameMissing).value_or("");
  in.description = text(f, body, "description", 2000);
  const auto& all = units();
  auto unit = body.find("unit");
  // The unit must be a string equal to one of units(); anything else, including an absent unit, is
  // refused.
  if (unit != body.end() && unit->is_string() && std::ranges::find(all, unit->get<std::string>()) != all.end())
    in.unit = unit->get<std::string>();
  else
    f.issue("unit", texts::kUnitInvalid);
  in.unitPrice = figure(f, body, "unitPrice", "unitPrice", texts::kPriceInvalid).value_or("");
  in.defaultTaxRateId = text(f, body, "defaultTaxRateId", 64);
  // Only edits read isActive and the required version. Only creation accepts a nested cost, whose
  // problems are reported under cost.unitCost.
  if (edit) {
    in.isActive = flag(f, body, "isActive");
    in.version = f.integer("version");
  } else if (auto cost = body.find("cost"); cost != body.end() && !cost->is_null()) {
    if (cost->is_object()) in.unitCost = figure(f, *cost, "unitCost", "cost.unitCost", texts::kCostInvalid);
    else f.issue("cost", "Debe ser un objeto.");
  }
  f.done();
  return in;
}

CostInput readCost(const http::Context& ctx) {
  const auto& body = ctx.body();
  Fields f(body);
  CostInput in;
  in.unitCost = figure(f, body, "unitCost", "unitCost", texts::kCostInvalid).value_or("");
  // version is optional here; the handler treats an absent version as 0, meaning no cost existed.
  if (body.contains("version") && !body["version"].is_null()) in.version = f.integer("version");
  f.done();
  return in;
}

RateInput readNewRate(const http::Context& ctx) {
  const auto& body = ctx.body();
  Fields f(body);
  RateInput in;
  in.name = text(f, body, "name", 100, texts::kNameMissing).value_or("");
  // oneOf limits kind to transferred; createRate sets the kind itself.
  f.oneOf("kind", {"transferred"});
  auto it = body.find("rate");
  std::optional<int64_t> r;
  if (it != body.end() && it->is_string()) r = decimal::parseRate(it->get_ref<const std::string&>());
  // A number gets the not-text message. A missing, non-string or unparsable value, or one above
  // kRateScale, gets kRateInvalid, whose text describes a fraction from 0 to 1.
  if (it != body.end() && it->is_number()) f.issue("rate", texts::kNumberNotText);
  else if (!r || *r > decimal::kRateScale) f.issue("rate", texts::kRateInvalid);
  else in.rate = decimal::formatRate(*r);
  f.done();
  return in;
}

RateChange readRateChange(const http::Context& ctx) {
  const auto& body = ctx.body();
  Fields f(body);
  RateChange in;
  in.isActive = flag(f, body, "isActive");
  if (auto d = flag(f, body, "isDefault")) {
    // isDefault false is refused; isDefault true sets makeDefault.
    if (!*d) f.issue("isDefault", texts::kOnlyTrue);
    in.makeDefault = *d;
  }
  // The contains check avoids a second issue when isDefault was sent but refused; for example,
  // {isDefault: false} gets only kOnlyTrue.
  if (!in.isActive && !in.makeDefault && !body.contains("isDefault")) f.issue("isActive", texts::kChangeMissing);
  in.version = f.integer("version");
  f.done();
  return in;
}

json item(const store::Item& i, bool cost) {
  json c = nullptr;
  // costVersion is dereferenced together with unitCost because both come from the same joined cost
  // row; the cost currency falls back to the concept's currency.
  if (cost && i.unitCost)
    c = {{"unitCost", *i.unitCost}, {"currency", i.costCurrency.value_or(i.currency)}, {"version", *i.costVersion}};
  return {{"id", i.id},
          {"version", i.version},
          {"sku", opt(i.sku)},
          {"name", i.name},
          {"description", opt(i.description)},
          {"unit", i.unit},
          {"unitPrice", i.unitPrice},
          {"currency", i.currency},
          {"defaultTaxRateId", opt(i.defaultTaxRateId)},
          {"isActive", i.isActive},
          {"cost", c}};
}

std::string itemPage(const std::vector<store::Item>& rows, int limit, bool cost) {
  http::JsonWriter w;
  // rows may carry one row past the limit, and only the first limit rows are written; for example,
  // limit 50 with 51 rows shows 50 and sets a cursor.
  const size_t shown = std::min(rows.size(), static_cast<size_t>(limit));
  // Reserves about 400 bytes per concept as an estimate of the output size.
  w.reserve(shown * 400 + 64).beginObject().key("items").beginArray();
  for (size_t n = 0; n < shown; ++n) {
    const auto& i = rows[n];
    w.beginObject()
        .field("id", i.id)
        .field("version", i.version)
        .field("sku", i.sku)
        .field("name", i.name)
        .field("description", i.description)
        .field("unit", i.unit)
        .field("unitPrice", i.unitPrice)
        .field("currency", i.currency)
        .field("defaultTaxRateId", i.defaultTaxRateId)
        .field("isActive", i.isActive)
        .key("cost");
    if (cost && i.unitCost)
      w.beginObject()
          .field("unitCost", *i.unitCost)
          .field("currency", i.costCurrency.value_or(i.currency))
          .field("version", *i.costVersion)
          .endObject();
    else
      w.null();
    w.endObject();
  }
  w.endArray().key("nextCursor");
  // The cursor points at the last row shown, so the next page starts right after it.
  if (rows.size() > shown) w.value(http::nextCursor(rows[shown - 1].id, rows[shown - 1].nameFolded));
  else w.null();
  return w.endObject().take();
}

json rate(const TaxRate& r) {
  return {{"id", r.id},         {"version", r.version},   {"name", r.name},          {"kind", r.kind},
          {"rate", r.rate},     {"isActive", r.isActive}, {"isDefault", r.isDefault}};
}

json rates(const std::vector<TaxRate>& list) {
  json items = json::array();
  for (const auto& r : list) items.push_back(rate(r));
  // Wrapped in an items object like the concept page, but without a cursor.
  return {{"items", items}};
}

}  // namespace tesela::modules::catalog::wire
