/*
 * Lists the catalogue's units and maps each catalogue HTTP operation to its handler, method, path,
 * company use and base permission.
 */
#include "modules/catalog/handlers.h"
#include "modules/catalog/module.h"

namespace tesela::modules::catalog {

const std::vector<std::string>& units() {
  // Built once, on the first call. readItem accepts only these exact strings, so renaming one
  // makes stored concepts that use it fail validation when they are next edited.
  static const std::vector<std::string> list = {"servicio", "hora", "día", "pieza", "evento", "mes", "proyecto", "canción"};
  return list;
}

std::vector<http::Operation> operations(App& app) {
  using namespace handlers;
  // Adapts a free handler function to a closure. The closure keeps a reference to app, so app must
  // outlive the returned operations.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  const std::string items = "/api/v1/catalog/items", rates = "/api/v1/catalog/tax-rates";
  // Everything here lives in one company: the request's. A record of another one is 404.
  const auto R = http::CompanyUse::Required;
  // Every operation needs a company. Tax-rate writes need kAdmin, while concept writes need only
  // the create or update permission.
  return {
      {.id = "catalog.items.list", .method = "GET", .path = items, .handler = h(listItems), .company = R,
       .permission = kRead},
      {.id = "catalog.items.create", .method = "POST", .path = items, .handler = h(createItem), .company = R,
       .permission = kCreate},
      {.id = "catalog.items.update", .method = "PATCH", .path = items + "/{id}", .handler = h(updateItem),
       .company = R, .permission = kUpdate},
      // Cost permissions depend on whether the concept has a cost yet: the handler checks them.
      {.id = "catalog.costs.save", .method = "PUT", .path = items + "/{id}/cost", .handler = h(saveCost),
       .company = R, .permission = kRead},
      {.id = "catalog.tax_rates.list", .method = "GET", .path = rates, .handler = h(listRates), .company = R,
       .permission = kRead},
      {.id = "catalog.tax_rates.create", .method = "POST", .path = rates, .handler = h(createRate), .company = R,
       .permission = kAdmin},
      {.id = "catalog.tax_rates.update", .method = "PATCH", .path = rates + "/{id}", .handler = h(updateRate),
       .company = R, .permission = kAdmin},
  };
}

}  // namespace tesela::modules::catalog
