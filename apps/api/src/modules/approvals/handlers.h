#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "http/api.h"
#include "modules/approvals/store.h"

namespace tesela {
struct App;
}

// One function per operation of the route table, and the steps they share.
namespace tesela::modules::approvals::handlers {

// The request when the person may read it in its company; 404 otherwise.
Request load(App& app, const http::Context& ctx, const std::string& id);
// The request as this person sees it, with what they may do.
nlohmann::json detailOf(App& app, const http::Context& ctx, const Request& r);
// Where another module's subject stands now; nothing for the requests that are their own subject.
std::optional<SubjectState> subjectNow(App& app, const Request& r);

void list(App& app, http::Context& ctx);
void summary(App& app, http::Context& ctx);
void get(App& app, http::Context& ctx);
void create(App& app, http::Context& ctx);
void approve(App& app, http::Context& ctx);
void reject(App& app, http::Context& ctx);
void withdraw(App& app, http::Context& ctx);
void addEvidence(App& app, http::Context& ctx);
void removeEvidence(App& app, http::Context& ctx);

void listPolicies(App& app, http::Context& ctx);
void listRoles(App& app, http::Context& ctx);
void createPolicy(App& app, http::Context& ctx);
void updatePolicy(App& app, http::Context& ctx);
void evaluate(App& app, http::Context& ctx);

}  // namespace tesela::modules::approvals::handlers
