/*
 * Reads a quote save request into Content and writes stored quotes as JSON. readContent checks the
 * header fields, then hands each item object to readLine, which reports problems at paths such as
 * "items.3.quantity". detail renders a quote's current version, shows costs only under the costs
 * grant, and derives allowedActions from the status and Grants. page streams a list page through
 * JsonWriter and adds a cursor when more rows exist. issuers lists the legal entities.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/decimal.h"
#include "core/text.h"
#include "core/timezone.h"
#include "http/json_writer.h"
#include "modules/catalog/module.h"
#include "modules/quotes/texts.h"
#include "modules/quotes/wire.h"

namespace tesela::modules::quotes::wire {
namespace {

using http::Fields;
using nlohmann::json;

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// A trimmed text member: blank is nothing (an issue at `path` when `missing` is given).
std::optional<std::string> text(Fields& f, const json& obj, const std::string& key, const std::string& path,
                                size_t max, const char* missing = nullptr) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null() || (it->is_string() && isBlank(it->get_ref<const std::string&>()))) {
    if (missing) f.issue(path, missing);
    return std::nullopt;
  }
  if (!it->is_string()) {
    f.issue(path, "Debe ser texto.");
    return std::nullopt;
  }
  auto v = trim(it->get_ref<const std::string&>());
  if (http::textLength(v) > max) {
    f.issue(path, "Debe tener como máximo " + std::to_string(max) + " caracteres.");
    return std::nullopt;
  }
  return v;
}

// Unlike the wire.cpp version, this one treats whitespace-only text as blank and trims before
// parsing, so " 3 " reads as 3.
std::optional<int64_t> figure(Fields& f, const json& obj, const char* key, const std::string& path,
                              const char* invalid, std::optional<int64_t> blank = std::nullopt) {
  auto it = obj.find(key);
  const bool empty = it == obj.end() || it->is_null() || (it->is_string() && isBlank(it->get_ref<const std::string&>()));
  if (empty) {
    if (!blank) f.issue(path, invalid);
    return blank;
  }
  if (it->is_number()) {
    f.issue(path, texts::kNumberNotText);
    return std::nullopt;
  }
  auto v = it->is_string() ? decimal::parseFigure(trim(it->get_ref<const std::string&>())) : std::nullopt;
  if (!v) f.issue(path, invalid);
  return v;
}

LineContent readLine(Fields& f, const json& item, const std::string& at) {
  LineContent l;
  l.id = text(f, item, "id", at + "id", 64);
  l.catalogItemId = text(f, item, "catalogItemId", at + "catalogItemId", 64);
  l.taxRateId = text(f, item, "taxRateId", at + "taxRateId", 64);
  l.description = text(f, item, "description", at + "description", 2000, texts::kDescriptionMissing).value_or("");
  // The unit must equal a catalog::units() entry exactly, with no trimming. An absent, non-string
  // or untrimmed value is refused.
  const auto& units = catalog::units();
  auto unit = item.find("unit");
  if (unit != item.end() && unit->is_string() && std::ranges::find(units, unit->get<std::string>()) != units.end())
    l.unit = unit->get<std::string>();
  else
    f.issue(at + "unit", texts::kUnitInvalid);
  const auto q = figure(f, item, "quantity", at + "quantity", texts::kQuantityInvalid);
  if (q && *q == 0) f.issue(at + "quantity", texts::kQuantityInvalid);
  const auto p = figure(f, item, "unitPrice", at + "unitPrice", texts::kPriceInvalid);
  const auto d = figure(f, item, "discountPct", at + "discountPct", texts::kDiscountInvalid, 0);
  if (d && *d > 100 * decimal::kFigureScale) f.issue(at + "discountPct", texts::kDiscountInvalid);
  l.calc = {.quantity = q.value_or(0), .unitPrice = p.value_or(0), .discountPct = d.value_or(0)};
  // costSent records that the key was present at all. A null or blank value leaves unitCost empty,
  // which the header defines as clearing the stored cost.
  if (auto c = item.find("unitCost"); c != item.end()) {
    l.costSent = true;
    if (!c->is_null() && !(c->is_string() && isBlank(c->get_ref<const std::string&>())))
      l.calc.unitCost = figure(f, item, "unitCost", at + "unitCost", texts::kCostInvalid);
  }
  return l;
}

}  // namespace

Content readContent(const http::Context& ctx, bool draft) {
  const auto& body = ctx.body();
  Fields f(body);
  Content c;
  c.title = text(f, body, "title", "title", 200, texts::kTitleMissing).value_or("");
  c.companyContactId = text(f, body, "companyContactId", "companyContactId", 64, texts::kClientMissing).value_or("");
  c.brandId = text(f, body, "brandId", "brandId", 64);
  c.issuerLegalEntityId = text(f, body, "issuerLegalEntityId", "issuerLegalEntityId", 64);
  c.currency = f.oneOf("currency", {"MXN", "USD"});
  c.validUntil = text(f, body, "validUntil", "validUntil", 10);
  // The text is capped at 10 characters and must also pass tz::parseDate. Whether the date lies in
  // the past is not checked here.
  if (c.validUntil && !tz::parseDate(*c.validUntil)) f.issue("validUntil", texts::kDateInvalid);
  c.scopeText = text(f, body, "scopeText", "scopeText", 10000);
  c.termsText = text(f, body, "termsText", "termsText", 10000);
  c.internalNotes = text(f, body, "internalNotes", "internalNotes", 10000);
  // projectId and version are read only when an existing draft is saved.
  if (draft) {
    c.projectId = text(f, body, "projectId", "projectId", 64);
    c.version = f.integer("version");
  }
  auto items = body.find("items");
  // Unlike readCalculation, a list over kMaxItems is refused whole and none of its lines are read.
  if (items == body.end() || !items->is_array()) {
    f.issue("items", texts::kItemsInvalid);
  } else if (items->size() > kMaxItems) {
    f.issue("items", texts::kTooManyItems);
  } else {
    for (size_t n = 0; n < items->size(); ++n) {
      const std::string at = "items." + std::to_string(n) + ".";
      // Non-object entries are reported and skipped, so the indexes in c.items can fall behind the
      // request indexes.
      if ((*items)[n].is_object()) c.items.push_back(readLine(f, (*items)[n], at));
      else f.issue("items." + std::to_string(n), texts::kItemsInvalid);
    }
  }
  f.done();
  return c;
}

json detail(const store::Quote& q, const Grants& g) {
  const auto& v = q.current;
  json items = json::array();
  for (const auto& i : v.items) {
    json line = {{"id", i.id},
                 {"catalogItemId", opt(i.catalogItemId)},
                 {"description", i.description},
                 {"unit", i.unit},
                 {"quantity", i.quantity},
                 {"unitPrice", i.unitPrice},
                 {"discountPct", i.discountPct},
                 {"taxRateId", opt(i.taxRateId)},
                 {"lineTotal", i.lineTotal},
                 {"lineTax", i.lineTax}};
    // unitCost is left out of the line entirely, not nulled, when costs may not be seen.
    if (g.costs) line["unitCost"] = opt(i.unitCost);
    items.push_back(std::move(line));
  }
  json version = {{"id", v.id},
                  {"versionNo", v.versionNo},
                  {"companyContactId", v.companyContactId},
                  {"brandId", opt(v.brandId)},
                  {"issuerLegalEntityId", opt(v.issuerLegalEntityId)},
                  {"currency", v.currency},
                  {"validUntil", v.validUntil},
                  {"scopeText", opt(v.scopeText)},
                  {"termsText", opt(v.termsText)},
                  {"internalNotes", opt(v.internalNotes)},
                  {"items", std::move(items)},
                  {"subtotal", v.subtotal},
                  {"discountTotal", v.discountTotal},
                  {"taxTotal", v.taxTotal},
                  {"total", v.total}};
  if (g.costs)
    version["costs"] = {{"costTotal", v.costTotal},
                        {"costsComplete", v.costsComplete},
                        {"estimatedMargin", v.estimatedMargin},
                        {"estimatedMarginPct", opt(v.estimatedMarginPct)}};
  // "preview_pdf" is always offered. "duplicate" needs the create grant. "edit" and "trash" need
  // both a draft and the update grant. A non-draft quote with every grant therefore gets
  // ["preview_pdf", "duplicate"].
  const bool draft = q.status == "draft";
  json actions = json::array();
  if (draft && g.update) actions.push_back("edit");
  actions.push_back("preview_pdf");
  if (g.create) actions.push_back("duplicate");
  if (draft && g.update) actions.push_back("trash");
  return {{"id", q.id},
          {"companyId", q.companyId},
          {"number", q.number},
          {"title", q.title},
          {"version", q.version},
          {"status", q.status},
          {"statusLabel", statusLabel(q.status)},
          {"allowedActions", std::move(actions)},
          {"projectId", opt(q.projectId)},
          {"companyContactId", v.companyContactId},
          {"clientName", q.clientName},
          {"total", v.total},
          {"currentVersion", std::move(version)}};
}

// `rows` may hold more than `limit` entries. A longer list is the signal for a next page, and the
// cursor is built from the last row shown. For example, limit 20 with 21 rows writes 20 rows and
// takes the cursor from rows[19].
std::string page(const std::vector<store::ListRow>& rows, int limit) {
  http::JsonWriter w;
  const size_t shown = std::min(rows.size(), static_cast<size_t>(limit));
  // The reservation assumes about 300 bytes per row plus 64 for the wrapper. It only sizes the
  // buffer and does not limit the output.
  w.reserve(shown * 300 + 64).beginObject().key("items").beginArray();
  for (size_t n = 0; n < shown; ++n) {
    const auto& r = rows[n];
    w.beginObject()
        .field("id", r.id)
        .field("number", r.number)
        .field("title", r.title)
        .field("status", r.status)
        .field("statusLabel", statusLabel(r.status))
        .field("clientName", r.clientName)
        .field("total", r.total)
        .field("currency", r.currency)
        .field("version", r.version)
        .endObject();
  }
  w.endArray().key("nextCursor");
  if (rows.size() > shown) w.value(http::nextCursor(rows[shown - 1].updatedAt, rows[shown - 1].id));
  else w.null();
  return w.endObject().take();
}

json issuers(const std::vector<store::Issuer>& rows) {
  json items = json::array();
  // The entity id is sent twice, once as id and once as legalEntityId.
  for (const auto& i : rows)
    items.push_back({{"id", i.id},
                     {"legalEntityId", i.id},
                     {"legalName", i.legalName},
                     {"isDefault", i.isDefault},
                     {"status", i.status}});
  return {{"items", std::move(items)}};
}

}  // namespace tesela::modules::quotes::wire
