#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// Approvals: requests for a decision on an exact proposal, bound to its version and fingerprint,
// with evidence; the policies that pick who decides.
namespace tesela::modules::approvals {

std::vector<http::Operation> operations(App& app);

// ---- Subjects of other modules (quote versions, publications)
// Where the module's record stands now: its version, its fingerprint and whether it was cancelled.
struct CurrentSubject {
  int64_t version = 0;
  std::string hash;
  bool cancelled = false;
};
// Answers the record's current state, or nothing when it no longer exists.
using SubjectLookup = std::function<std::optional<CurrentSubject>(db::Connection&, const std::string& subjectId)>;
// Registered once at start-up by the module that owns the subject type; approving then checks the
// record itself, not only what the approver had on screen.
void registerSubject(const std::string& subjectType, SubjectLookup lookup);
// Called by the owning module when its record changes, is cancelled, expires or gets a new
// version (`reason`: content_changed, subject_cancelled, expired, new_version): every pending
// request on it becomes invalidated, in the caller's transaction. Answers how many.
int64_t invalidateSubject(db::Connection& conn, const std::string& subjectType, const std::string& subjectId,
                          const std::string& reason, int64_t nowMs);

// ---- My Day
struct DayRequest {
  std::string id, summary, status, requestedByName, companyId;
  std::optional<std::string> amount, currency, decisionComment;
  int64_t requestedAt = 0;
  std::optional<int64_t> decidedAt;
};
struct DaySection {
  std::vector<DayRequest> items;
  int64_t total = 0;
};
// Pending requests of `companies` the person may decide, oldest first.
DaySection toDecide(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies,
                    int limit);
// The person's own requests: pending, or settled in the last seven days, newest first.
DaySection ownRecent(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies,
                     int64_t nowMs, int limit);

// The pending requests of one company, oldest first, as the day's closure lists them.
struct PendingDecision {
  std::string id, subjectType, summary;
  std::optional<std::string> amount, currency;
};
std::vector<PendingDecision> pendingOf(db::Connection& conn, const std::string& companyId, int limit);

// Approver roles, the policies of Tesela Producciones and requests in every state with evidence.
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::approvals
