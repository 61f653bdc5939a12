#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// The daily closure's own logic, with no database and no HTTP: its state table, who may reopen it,
// what each reader may see of its snapshot, and the name of its export.
namespace tesela::modules::my_day::closures {

inline const std::string kUpdate = "my_day:update";
inline const std::string kApprove = "my_day:approve";
inline const std::string kExport = "my_day:export";
constexpr int kSnapshotVersion = 1;
constexpr size_t kTextLimit = 4000, kCommentLimit = 2000, kReasonLimit = 500;
constexpr int kDefaultDays = 14;
constexpr int kMaxRangeDays = 366;

enum class Action { Refresh, SaveTexts, Submit, Review, Reopen };
// The status the action leads to; 409 INVALID_TRANSITION when `status` does not allow it.
std::string transition(const std::string& status, Action action);

// Reopening: approvers, or the person who sent it while holding my_day:update.
bool mayReopen(bool approve, bool update, const std::optional<std::string>& submittedBy, const std::string& userId);

// What the reader holds in the closure's company.
struct Reader {
  bool tasks = false, finance = false, approvals = false;
};
// The stored snapshot as this reader may see it: a block of a module the reader may not read
// becomes {status: not_permitted} whatever it held (even when it was not available), approvals
// inside the pending decisions become that marker alone. Null for a missing snapshot or one of
// another format.
nlohmann::json forReader(const std::optional<std::string>& stored, const Reader& r);

// The per-block counts of the list, zero where the reader may not look.
struct Counts {
  int64_t completed = 0, payments = 0, blockers = 0, approvals = 0, proposals = 0;
};
Counts countsFor(const Counts& stored, const Reader& r);

// "cierre-<code>-<date>.md", with only letters, digits and dashes from the code.
std::string exportName(const std::string& companyCode, const std::string& date);

}  // namespace tesela::modules::my_day::closures
