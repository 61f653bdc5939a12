#pragma once
#include "modules/finance/module.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/my-day/closure_rules.h"

namespace tesela::db {
class Connection;
}

// Every SQL statement of the daily closures.
namespace tesela::modules::my_day::closures::store {

struct Closure {
  std::string id, companyId, companyCode, companyName, day, status;
  std::optional<std::string> notes, nextSteps, snapshot, submittedBy, submittedByName, reviewedByName, reviewComment;
  std::optional<int64_t> snapshotGeneratedAt, submittedAt, reviewedAt;
  Counts counts;
  int64_t reopenedCount = 0, version = 0;
};

std::optional<Closure> find(db::Connection& conn, const std::string& id);
// The closures of one day for these companies.
std::vector<Closure> ofDay(db::Connection& conn, const std::vector<std::string>& companies, const std::string& day);

struct ListFilter {
  std::vector<std::string> companies;
  std::string from, to;
  std::optional<std::string> status;
};
// Sent closures first, then by day, newest first.
std::vector<Closure> list(db::Connection& conn, const ListFilter& f);

// What the snapshot is computed from: one company's Mexico City day.
struct DoneTask {
  std::string id, title;
  std::optional<std::string> assigneeName;
  int64_t completedAt = 0;
};
struct BlockedTask {
  std::string id, title;
  std::optional<std::string> blockedReason, assigneeName;
};
struct DayPriority {
  std::string id, title, status;
  std::optional<std::string> ownerName, proposedByName;
};
struct Decision {
  std::string id, subjectType, summary;
  std::optional<std::string> amount, currency;
};
struct DayFacts {
  std::vector<DoneTask> completed;
  int64_t createdCount = 0, overdueCount = 0;
  std::vector<DayPriority> priorities;  // done, active and proposed
  std::vector<BlockedTask> blocked;
  std::vector<Decision> approvals;  // pending
  std::vector<finance::Collection> collections;
};
DayFacts facts(db::Connection& conn, const std::string& companyId, const std::string& day);

// Inserts a draft unless the company's day has one already (then nothing happens).
void insertDraft(db::Connection& conn, const std::string& id, const std::string& companyId, const std::string& day,
                 const std::string& snapshot, const Counts& counts, const std::string& userId, int64_t now);
void setSnapshot(db::Connection& conn, const std::string& id, const std::string& snapshot, const Counts& counts,
                 int64_t now);
void setTexts(db::Connection& conn, const std::string& id, const std::optional<std::string>& notes,
              const std::optional<std::string>& nextSteps, int64_t now);
void submit(db::Connection& conn, const std::string& id, const std::string& userId, int64_t now);
void review(db::Connection& conn, const std::string& id, const std::string& userId,
            const std::optional<std::string>& comment, int64_t now);
void reopen(db::Connection& conn, const std::string& id, const std::string& reason, int64_t now);

}  // namespace tesela::modules::my_day::closures::store
