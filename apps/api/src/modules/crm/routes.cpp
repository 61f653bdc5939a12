/*
 * Builds the CRM module's route table: each entry ties an id, method and path to a handler, a
 * permission and, for writes, the company rule. Plain handlers are wrapped by h into closures over
 * app. The merge routes are added per subject type, with the type captured by value.
 */
#include "modules/crm/handlers.h"
#include "modules/crm/module.h"

namespace tesela::modules::crm {

std::vector<http::Operation> operations(App& app) {
  using http::CompanyUse;
  using namespace handlers;
  // The closures hold app by reference, so app must outlive the returned operations.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  // Paths with {id} feed ctx.params, which the handlers read with at("id").
  const std::string base = "/api/v1/crm", relation = base + "/company-contacts/{id}", contact = base + "/contacts/{id}",
                    organization = base + "/organizations/{id}";
  // Writes name the company they act in: the relation's (404 for another one) or, for creation,
  // linking, checks and owners, the company the client is registered in.
  const auto R = CompanyUse::Required;
  // Entries without .company keep the default; reads span the companies where the person holds the
  // permission.
  std::vector<http::Operation> ops = {
      {.id = "crm.company_contacts.list", .method = "GET", .path = base + "/company-contacts", .handler = h(listRelations),
       .permission = kRead},
      {.id = "crm.company_contacts.get", .method = "GET", .path = relation, .handler = h(getRelation), .permission = kRead},
      {.id = "crm.company_contacts.update", .method = "PATCH", .path = relation, .handler = h(updateRelation),
       .company = R, .permission = kUpdate},
      {.id = "crm.company_contacts.delete", .method = "DELETE", .path = relation, .handler = h(unlink), .company = R,
       .permission = kUpdate},
      {.id = "crm.company_contacts.restore", .method = "POST", .path = relation + "/restore", .handler = h(restore),
       .company = R, .permission = kUpdate},
      {.id = "crm.interactions.list", .method = "GET", .path = relation + "/interactions",
       .handler = h(listInteractions), .permission = kRead},
      {.id = "crm.interactions.create", .method = "POST", .path = relation + "/interactions",
       .handler = h(addInteraction), .company = R, .permission = kCreate},
      {.id = "crm.interactions.update", .method = "PATCH", .path = base + "/interactions/{id}",
       .handler = h(editInteraction), .company = R, .permission = kCreate},
      {.id = "crm.interactions.delete", .method = "DELETE", .path = base + "/interactions/{id}",
       .handler = h(deleteInteraction), .company = R, .permission = kCreate},
      {.id = "crm.contacts.get", .method = "GET", .path = contact, .handler = h(getContact), .permission = kRead},
      {.id = "crm.contacts.create", .method = "POST", .path = base + "/contacts", .handler = h(createContact),
       .company = R, .permission = kCreate},
      {.id = "crm.contacts.update", .method = "PATCH", .path = contact, .handler = h(updateContact), .company = R,
       .permission = kUpdate},
      {.id = "crm.contacts.link", .method = "POST", .path = contact + "/links", .handler = h(linkContact), .company = R,
       .permission = kCreate},
      {.id = "crm.channels.create", .method = "POST", .path = contact + "/channels", .handler = h(addChannel),
       .company = R, .permission = kUpdate},
      {.id = "crm.channels.delete", .method = "DELETE", .path = contact + "/channels/{channelId}",
       .handler = h(removeChannel), .company = R, .permission = kUpdate},
      {.id = "crm.organizations.list", .method = "GET", .path = base + "/organizations",
       .handler = h(listOrganizations), .permission = kRead},
      {.id = "crm.organizations.create", .method = "POST", .path = base + "/organizations",
       .handler = h(createOrganization), .company = R, .permission = kCreate},
      {.id = "crm.organizations.update", .method = "PATCH", .path = organization, .handler = h(updateOrganization),
       .company = R, .permission = kUpdate},
      {.id = "crm.organizations.link", .method = "POST", .path = organization + "/links",
       .handler = h(linkOrganization), .company = R, .permission = kCreate},
      {.id = "crm.owners.list", .method = "GET", .path = base + "/owners", .handler = h(owners), .company = R,
       .permission = kRead},
      // The limiter commits each count on its own, outside the request's transaction.
      {.id = "crm.duplicates.check", .method = "POST", .path = base + "/duplicates/check",
       .handler = h(checkDuplicates), .company = R, .permission = kCreate, .transaction = false},
      {.id = "crm.duplicates.list", .method = "GET", .path = base + "/duplicates", .handler = h(listPairs),
       .permission = kAdmin},
  };
  // type is copied on each pass, so each pair of closures keeps its own value. For "contact" this
  // gives /api/v1/crm/contacts/merge and /merge/preview, with ids crm.contacts.merge and
  // crm.contacts.merge_preview.
  for (const std::string type : {"contact", "organization"}) {
    const std::string path = base + (type == "contact" ? "/contacts" : "/organizations") + "/merge";
    ops.push_back({.id = "crm." + type + "s.merge_preview", .method = "GET", .path = path + "/preview",
                   .handler = [&app, type](http::Context& ctx) { mergePreview(app, ctx, type); }, .permission = kAdmin});
    ops.push_back({.id = "crm." + type + "s.merge", .method = "POST", .path = path,
                   .handler = [&app, type](http::Context& ctx) { merge(app, ctx, type); }, .permission = kAdmin});
  }
  return ops;
}

}  // namespace tesela::modules::crm
