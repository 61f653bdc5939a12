#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/crm/store.h"
#include "modules/crm/wire.h"

namespace tesela {
struct App;
}

// One function per operation of the route table, and the steps they share.
namespace tesela::modules::crm::handlers {

// The relation when the person may read it in its company; 404 otherwise (also for another
// company's relation than X-Company-Id's, so notes and history never cross companies).
store::Relation loadRelation(App& app, const http::Context& ctx, const std::string& id);
nlohmann::json relationJson(App& app, const store::Relation& r);
nlohmann::json reloadRelation(App& app, const std::string& id);
// A line of the relation's history written by the server.
void systemEntry(App& app, const http::Context& ctx, const std::string& relationId, const std::string& summary);
// The companies where the person holds crm:read, whichever the request names.
std::vector<std::string> readableCompanies(const http::Context& ctx);
// 422 unless the owner may be responsible in the company and the organisation is one the person sees.
void checkOwner(App& app, const std::string& companyId, const store::RelationFields& f);
void checkOrganization(App& app, const http::Context& ctx, const std::optional<std::string>& organizationId);
// 409 ALREADY_LINKED with the relation already in use in the company.
[[noreturn]] void failAlreadyLinked(const std::string& companyContactId);

// Identities of the whole group that look like what was typed, strongest first.
std::vector<store::Found> findCandidates(App& app, const wire::Check& check);
// The identity's relation in use in the company, when the person may read that company's clients.
std::optional<std::string> visibleRelation(App& app, const http::Context& ctx, const std::string& identityId,
                                           const std::string& companyId);

void listRelations(App& app, http::Context& ctx);
void getRelation(App& app, http::Context& ctx);
void updateRelation(App& app, http::Context& ctx);
void unlink(App& app, http::Context& ctx);
void restore(App& app, http::Context& ctx);
void listInteractions(App& app, http::Context& ctx);
void addInteraction(App& app, http::Context& ctx);
void editInteraction(App& app, http::Context& ctx);
void deleteInteraction(App& app, http::Context& ctx);
void owners(App& app, http::Context& ctx);

void getContact(App& app, http::Context& ctx);
void createContact(App& app, http::Context& ctx);
void updateContact(App& app, http::Context& ctx);
void linkContact(App& app, http::Context& ctx);
void addChannel(App& app, http::Context& ctx);
void removeChannel(App& app, http::Context& ctx);
void listOrganizations(App& app, http::Context& ctx);
void createOrganization(App& app, http::Context& ctx);
void updateOrganization(App& app, http::Context& ctx);
void linkOrganization(App& app, http::Context& ctx);

void checkDuplicates(App& app, http::Context& ctx);
void listPairs(App& app, http::Context& ctx);
void mergePreview(App& app, http::Context& ctx, const std::string& subjectType);
void merge(App& app, http::Context& ctx, const std::string& subjectType);

}  // namespace tesela::modules::crm::handlers
