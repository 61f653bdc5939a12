/*
 * Implements priority rules without database or HTTP. Given the viewer's id and permissions, it
 * lists the actions allowed on a priority, decides visibility and the status of a new priority,
 * tells a refused command apart from a stale one, maps each command to its result status and
 * validates an ordering request.
 */
#include "modules/my-day/rules.h"

#include <algorithm>
#include <set>

#include "http/api.h"
#include "modules/my-day/texts.h"

namespace tesela::modules::my_day {

std::vector<std::string> allowedActions(const Viewer& v, const Priority& p) {
  // Without create, nobody gets any action, not even the owner.
  if (!v.create) return {};
  const bool owner = p.owner == v.userId;
  const bool proposer = p.proposedBy && *p.proposedBy == v.userId;
  const bool manages = owner || v.admin;
  // On a proposal only the owner decides, and a proposer who is not the owner may edit or drop. An
  // administrator who is neither gets no actions.
  if (p.status == "proposed") {
    if (owner) return {"accept", "decline"};
    if (proposer) return {"edit", "drop"};
  } else if (p.status == "active" && manages) {
    return {"edit", "complete", "drop"};
  } else if (p.status == "done" && manages) {
    return {"reopen"};
  }
  return {};
}

bool canSee(const Viewer& v, const Priority& p) {
  return p.owner == v.userId || (p.proposedBy && *p.proposedBy == v.userId) || v.admin;
}

std::string statusForNew(const Viewer& v, const std::string& owner) {
  return owner == v.userId || v.admin ? "active" : "proposed";
}

void checkAllowed(const Viewer& v, const Priority& p, const std::string& command) {
  const auto actions = allowedActions(v, p);
  if (std::find(actions.begin(), actions.end(), command) != actions.end()) return;
  // The same command from another state is a stale screen; from the right state it is a refusal.
  const bool legalFromHere = command == "accept" || command == "decline" ? p.status == "proposed"
                             : command == "complete"                     ? p.status == "active"
                             : command == "reopen"                       ? p.status == "done"
                                                                         : p.status == "active" || p.status == "proposed";
  if (legalFromHere) http::failForbidden();
  http::fail(texts::kInvalidTransition);
}

std::string statusAfter(const std::string& command) {
  if (command == "accept" || command == "reopen") return "active";
  if (command == "decline") return "declined";
  if (command == "complete") return "done";
  // Every command not matched above, drop included, leads to "dropped".
  return "dropped";
}

bool isCurrentList(const std::vector<Priority>& stored, const std::vector<std::pair<std::string, int64_t>>& sent) {
  // Equal sizes, every sent id stored at its current version and no repeated id together mean the
  // sent list is a reordering of exactly the stored list. With stored a@2 and b@1, sending a@2
  // twice fails on the repeat.
  if (sent.size() != stored.size()) return false;
  std::set<std::string> seen;
  for (const auto& [id, version] : sent) {
    auto it = std::find_if(stored.begin(), stored.end(), [&](const Priority& p) { return p.id == id; });
    if (it == stored.end() || it->version != version || !seen.insert(id).second) return false;
  }
  return true;
}

bool reopens(const std::string& command) { return command == "reopen"; }

}  // namespace tesela::modules::my_day
