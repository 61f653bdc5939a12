#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// My Day's own logic, with no database and no HTTP: who may do what with a priority, and where
// each command leads.
namespace tesela::modules::my_day {

constexpr int kSectionLimit = 20;   // items shown per task section
constexpr int64_t kOpenLimit = 20;  // open priorities per person, company and day

inline const std::string kRead = "my_day:read";
inline const std::string kCreate = "my_day:create";
inline const std::string kAdmin = "my_day:admin";

struct Priority {
  std::string id, companyId, owner, day, title, status;
  std::optional<std::string> note, ownerName, proposedBy, proposedByName, carriedFrom, reason;
  int64_t position = 0, version = 0;
};

// Who asks, and what they hold in the priority's company.
struct Viewer {
  std::string userId;
  bool create = false, admin = false;
};

std::vector<std::string> allowedActions(const Viewer& v, const Priority& p);
// Owners, proposers and the company's My Day administrators may see a priority.
bool canSee(const Viewer& v, const Priority& p);
// A new priority for someone else is a proposal, unless a My Day administrator sets it.
std::string statusForNew(const Viewer& v, const std::string& owner);

// Refuses a command (or "edit") the person may not run now: 403 when the priority is in a state
// that allows it, 409 INVALID_TRANSITION when the screen that offered it is stale.
void checkAllowed(const Viewer& v, const Priority& p, const std::string& command);
// The status a command leads to.
std::string statusAfter(const std::string& command);
// An ordering must name exactly the stored list, each entry at its current version.
bool isCurrentList(const std::vector<Priority>& stored, const std::vector<std::pair<std::string, int64_t>>& sent);
// Whether the command opens a priority again (and so counts against the day's limit).
bool reopens(const std::string& command);

}  // namespace tesela::modules::my_day
