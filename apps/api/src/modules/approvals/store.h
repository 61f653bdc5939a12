#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "modules/approvals/module.h"
#include "modules/approvals/rules.h"

namespace tesela::db {
class Connection;
}

// Every SQL statement of approvals. Values are always bound; filters arrive checked.
namespace tesela::modules::approvals::store {

struct Role {
  std::string id, key, name;
};
struct Person {
  std::string id, displayName;
};
std::vector<Role> roles(db::Connection& conn);
std::optional<Role> findRole(db::Connection& conn, const std::string& id);
std::optional<Role> roleByKey(db::Connection& conn, const std::string& key);
std::vector<Person> members(db::Connection& conn, const std::string& roleId, const std::string& companyId);
bool isMember(db::Connection& conn, const std::string& roleId, const std::string& companyId, const std::string& userId);

// ---- policies
std::vector<Policy> policies(db::Connection& conn, const std::vector<std::string>& companies, bool includeInactive);
std::vector<Policy> activePolicies(db::Connection& conn, const std::string& companyId, const std::string& subjectType);
std::optional<Policy> findPolicy(db::Connection& conn, const std::string& id);
void insertPolicy(db::Connection& conn, const Policy& p, int64_t now);
void updatePolicy(db::Connection& conn, const Policy& p, int64_t now);

// ---- requests
std::optional<Request> findRequest(db::Connection& conn, const std::string& id);
void insertRequest(db::Connection& conn, const Request& r, int64_t now);

struct ListQuery {
  std::string view, userId;  // view: to_decide, mine or all
  std::optional<std::string> status, subjectType;
  std::vector<std::string> companies;  // already narrowed to those the view may cover
  std::optional<std::tuple<int64_t, std::string>> after;
  int limit = 50;
};
std::vector<Request> list(db::Connection& conn, const ListQuery& q);
// Pending requests of `companies` the person may decide.
int64_t countToDecide(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies);
// The person's own: pending, or settled since `sinceMs`, newest first.
std::vector<Request> ownRecent(db::Connection& conn, const std::string& userId,
                               const std::vector<std::string>& companies, int64_t sinceMs, int limit);
int64_t countOwnRecent(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies,
                       int64_t sinceMs);

// Each change raises the request's version.
void decide(db::Connection& conn, const std::string& id, const std::string& status, const std::string& userId,
            const std::optional<std::string>& comment, bool selfApproved, int64_t now);
void invalidate(db::Connection& conn, const std::string& id, const std::string& reason, int64_t now);
void withdraw(db::Connection& conn, const std::string& id, const std::optional<std::string>& reason, int64_t now);
// Pending requests about another module's record become invalidated; answers how many.
int64_t invalidateSubject(db::Connection& conn, const std::string& subjectType, const std::string& subjectId,
                          const std::string& reason, int64_t now);

// ---- evidence
struct Evidence {
  std::string id, requestId, kind, createdBy;
  std::optional<std::string> label, note, url, documentVersionId, createdByName;
  int64_t createdAt = 0;
};
std::vector<Evidence> evidence(db::Connection& conn, const std::string& requestId);
std::optional<Evidence> findEvidence(db::Connection& conn, const std::string& id);
// `raise`: the request's version and count move with it (not while the request is being created).
void insertEvidence(db::Connection& conn, const Evidence& e, int64_t now, bool raise = true);
void deleteEvidence(db::Connection& conn, const Evidence& e, int64_t now);

std::vector<PendingDecision> pendingOf(db::Connection& conn, const std::string& companyId, int limit);

}  // namespace tesela::modules::approvals::store
