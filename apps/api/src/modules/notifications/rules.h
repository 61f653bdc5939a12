#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The catalogue of notification kinds and the pure rules of notices.
namespace tesela::modules::notifications {

struct Kind {
  std::string key, label;
  std::string windowsTitle;  // what a desktop notice shows: the kind, never data of the record
  std::string permission;    // the module a recipient must still hold in the notice's company
  bool mutableKind = true;   // approvals always arrive
};

// Every kind, in the order the preferences list them.
const std::vector<Kind>& kinds();
const Kind* kindOf(std::string_view key);

// A link the interface may open: one leading '/', no '//', no '..', no scheme. Anything else
// gives no link.
bool safeLinkPath(std::string_view path);

// Muted kinds as stored (sorted keys joined by commas) and back.
std::vector<std::string> splitKinds(std::string_view stored);
std::string joinKinds(std::vector<std::string> keys);

}  // namespace tesela::modules::notifications
