/*
 * Connects the approvals store to other modules through a process-wide map from subject type to a
 * lookup callback. registerSubject fills the map and subjects::current reads it, both under the
 * same mutex. The day-view helpers count first and query rows only when the count is nonzero,
 * turning each Request into a DayRequest. invalidateSubject and pendingOf pass straight through to
 * the store.
 */
#include "modules/approvals/subjects.h"

#include <map>
#include <mutex>

#include "modules/approvals/module.h"
#include "modules/approvals/store.h"

namespace tesela::modules::approvals {
namespace {

// Filled at start-up, read by every request afterwards.
std::map<std::string, SubjectLookup>& registry() {
  // A function-local static is built on first use, so a registration running during static
  // initialisation of another file still finds the map constructed.
  static std::map<std::string, SubjectLookup> lookups;
  return lookups;
}
std::mutex registryMutex;

DayRequest dayRequest(const Request& r) {
  return {.id = r.id, .summary = r.title, .status = r.status, .requestedByName = r.requestedByName.value_or(""),
          .companyId = r.companyId, .amount = r.amount, .currency = r.currency,
          .decisionComment = r.decisionComment, .requestedAt = r.requestedAt, .decidedAt = r.decidedAt};
}

// Seven days in milliseconds: 7 × 24 × 3,600,000 = 604,800,000.
constexpr int64_t kRecentMs = 7 * 24 * 3600'000LL;

}  // namespace

void registerSubject(const std::string& subjectType, SubjectLookup lookup) {
  std::lock_guard lock(registryMutex);
  registry()[subjectType] = std::move(lookup);
}

int64_t invalidateSubject(db::Connection& conn, const std::string& subjectType, const std::string& subjectId,
                          const std::string& reason, int64_t nowMs) {
  return store::invalidateSubject(conn, subjectType, subjectId, reason, nowMs);
}

std::optional<SubjectState> subjects::current(db::Connection& conn, const std::string& subjectType,
                                              const std::string& subjectId) {
  // The callback is copied out under the lock and called after it is released, so a slow lookup
  // never holds the mutex and a concurrent registerSubject cannot replace it mid-call.
  SubjectLookup lookup;
  {
    std::lock_guard lock(registryMutex);
    auto it = registry().find(subjectType);
    if (it == registry().end()) return std::nullopt;
    lookup = it->second;
  }
  const auto now = lookup(conn, subjectId);
  // A registered type whose lookup answers nothing is reported as cancelled, with version and hash
  // left at their defaults.
  if (!now) return SubjectState{.cancelled = true};
  return SubjectState{now->version, now->hash, now->cancelled};
}

DaySection toDecide(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies,
                    int limit) {
  DaySection out;
  out.total = store::countToDecide(conn, userId, companies);
  // total comes from its own count query, so it can exceed items.size() once more rows match than
  // `limit`.
  if (out.total == 0) return out;
  const auto rows = store::list(conn, {.view = "to_decide", .userId = userId, .companies = companies, .limit = limit});
  for (const auto& r : rows) out.items.push_back(dayRequest(r));
  return out;
}

DaySection ownRecent(db::Connection& conn, const std::string& userId, const std::vector<std::string>& companies,
                     int64_t nowMs, int limit) {
  DaySection out;
  // The window starts seven days back: nowMs 1,000,000,000 gives sinceMs 395,200,000, the same
  // bound passed to the row query below.
  out.total = store::countOwnRecent(conn, userId, companies, nowMs - kRecentMs);
  if (out.total == 0) return out;
  for (const auto& r : store::ownRecent(conn, userId, companies, nowMs - kRecentMs, limit))
    out.items.push_back(dayRequest(r));
  return out;
}

std::vector<PendingDecision> pendingOf(db::Connection& conn, const std::string& companyId, int limit) {
  return store::pendingOf(conn, companyId, limit);
}

}  // namespace tesela::modules::approvals
