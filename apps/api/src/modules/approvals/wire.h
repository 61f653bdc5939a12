#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/approvals/store.h"

// Approvals' requests read and checked, and records as the contract's JSON.
namespace tesela::modules::approvals::wire {

struct NewEvidence {
  std::string kind;
  std::optional<std::string> label, note, url, documentVersionId;
};
struct NewRequest {
  std::string subjectType, title, summary, currency;
  std::optional<std::string> amount, discountPct;
  std::string proposalJson;  // normalised: the server's discount figures, trimmed texts
  std::vector<NewEvidence> evidence;
};
NewRequest readCreate(const http::Context& ctx);

struct Decision {
  int64_t version = 0, subjectVersion = 0;
  std::string subjectHash;
  std::optional<std::string> comment;
};
Decision readApprove(const http::Context& ctx);
Decision readReject(const http::Context& ctx);
struct Withdrawal {
  int64_t version = 0;
  std::optional<std::string> reason;
};
Withdrawal readWithdraw(const http::Context& ctx);
struct EvidenceInput {
  int64_t version = 0;
  NewEvidence evidence;
};
EvidenceInput readEvidence(const http::Context& ctx);

struct ListFilter {
  std::string view;
  std::optional<std::string> status, subjectType;
};
// Only the listed parameters and values; anything else is 400.
ListFilter readFilter(const http::Context& ctx);
bool readIncludeInactive(const http::Context& ctx);

// A policy input (creation, or a whole replacement with `version`).
Policy readPolicy(const http::Context& ctx, int64_t* version);
Case readCase(const http::Context& ctx);

nlohmann::json summary(const Request& r);
nlohmann::json page(const std::vector<Request>& rows, int limit);
nlohmann::json detail(const Request& r, const Can& can, bool isCurrent, const std::vector<store::Evidence>& evidence);
// The record a refused decision carries in `current`.
nlohmann::json decidedState(const Request& r);
nlohmann::json policy(const Policy& p);
nlohmann::json policies(const std::vector<Policy>& rows);
nlohmann::json roles(const std::vector<store::Role>& rows);
nlohmann::json evaluation(const Policy* p, const std::optional<store::Role>& defaultRole, const std::string& reason);

}  // namespace tesela::modules::approvals::wire
