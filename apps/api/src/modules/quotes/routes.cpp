/*
 * Builds the route table of the quotes module. Each entry ties an id, a method and a path to a
 * handler bound to the app by h. Every entry requires the request's company, and all but the
 * builder config and talents also name a permission. Only create asks for an idempotency header.
 * Create and draft save accept up to 1 MiB, and calculate up to 512 KiB.
 */
#include "modules/quotes/handlers.h"
#include "modules/quotes/module.h"

namespace tesela::modules::quotes {

std::vector<http::Operation> operations(App& app) {
  using namespace handlers;
  // Handlers capture app by reference, so the App must outlive the returned operations.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  const std::string base = "/api/v1/quotes", quote = base + "/{id}", builder = "/api/v1/quote-builder";
  // Every write to the builder lists (settings, cities, rules, packages) requires this one
  // permission instead of a quotes permission.
  const std::string admin = "catalog:admin";
  // Everything here lives in one company: the request's. A quote of another one is 404.
  const auto R = http::CompanyUse::Required;
  return {
      {.id = "quotes.quotes.list", .method = "GET", .path = base, .handler = h(listQuotes), .company = R,
       .permission = kRead},
      {.id = "quotes.quotes.create", .method = "POST", .path = base, .handler = h(createQuote), .company = R,
       .permission = kCreate, .idempotency = http::Idempotency::Header, .maxBody = 1024 * 1024},
      {.id = "quotes.quotes.get", .method = "GET", .path = quote, .handler = h(getQuote), .company = R,
       .permission = kRead},
      {.id = "quotes.drafts.save", .method = "PUT", .path = quote + "/draft", .handler = h(saveDraft), .company = R,
       .permission = kUpdate, .maxBody = 1024 * 1024},
      {.id = "quotes.quotes.trash", .method = "DELETE", .path = quote, .handler = h(trashQuote), .company = R,
       .permission = kUpdate},
      {.id = "quotes.quotes.duplicate", .method = "POST", .path = quote + "/duplicate", .handler = h(duplicateQuote),
       .company = R, .permission = kCreate},
      {.id = "quotes.quotes.preview", .method = "GET", .path = quote + "/preview.pdf", .handler = h(previewPdf),
       .company = R, .permission = kRead},
      // Read with catalog:read or quotes:read, which the handler checks.
      {.id = "quotes.builder.config", .method = "GET", .path = builder + "/config", .handler = h(getBuilderConfig),
       .company = R},
      {.id = "quotes.builder.talents", .method = "GET", .path = builder + "/talents", .handler = h(listTalents),
       .company = R},
      {.id = "quotes.builder.settings", .method = "PUT", .path = builder + "/settings",
       .handler = h(saveBuilderSettings), .company = R, .permission = admin},
      {.id = "quotes.builder.cities.create", .method = "POST", .path = builder + "/cities", .handler = h(createCity),
       .company = R, .permission = admin},
      {.id = "quotes.builder.cities.update", .method = "PATCH", .path = builder + "/cities/{id}",
       .handler = h(updateCity), .company = R, .permission = admin},
      {.id = "quotes.builder.cities.delete", .method = "DELETE", .path = builder + "/cities/{id}",
       .handler = h(deleteCity), .company = R, .permission = admin},
      {.id = "quotes.builder.rules.create", .method = "POST", .path = builder + "/rules", .handler = h(createRule),
       .company = R, .permission = admin},
      {.id = "quotes.builder.rules.update", .method = "PATCH", .path = builder + "/rules/{id}",
       .handler = h(updateRule), .company = R, .permission = admin},
      {.id = "quotes.builder.rules.delete", .method = "DELETE", .path = builder + "/rules/{id}",
       .handler = h(deleteRule), .company = R, .permission = admin},
      {.id = "quotes.builder.packages.create", .method = "POST", .path = builder + "/packages",
       .handler = h(createPackage), .company = R, .permission = admin},
      {.id = "quotes.builder.packages.update", .method = "PATCH", .path = builder + "/packages/{id}",
       .handler = h(updatePackage), .company = R, .permission = admin},
      {.id = "quotes.builder.packages.delete", .method = "DELETE", .path = builder + "/packages/{id}",
       .handler = h(deletePackage), .company = R, .permission = admin},
      {.id = "quotes.issuers.list", .method = "GET", .path = base + "/issuers", .handler = h(listIssuers),
       .company = R, .permission = kRead},
      // Stores nothing; a quote of a thousand lines is about 200 KB.
      {.id = "quotes.calculation.run", .method = "POST", .path = base + "/calculate", .handler = h(calculate),
       .company = R, .permission = kRead, .maxBody = 512 * 1024},
  };
}

}  // namespace tesela::modules::quotes
