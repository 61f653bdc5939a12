#pragma once
#include <cstdint>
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

// Personal notifications: a person's own notices, their preferences and the desktop claim.
namespace tesela::modules::notifications {

std::vector<http::Operation> operations(App& app);

// What a module tells one person. `kind` is a key of the catalogue (rules.h); `linkPath` is a path
// relative to the scope, such as "/tareas/<id>".
struct Notice {
  std::string recipient;
  std::optional<std::string> companyId;
  std::string kind, title;
  std::optional<std::string> body, linkPath;
};

// The only way a notification is made, inside the caller's transaction. Nothing is made for the
// person who caused it, for a recipient without the kind's module in that company, or for a kind
// the recipient muted. Whether the record is visible to the recipient (a restricted project) is
// the caller's to check. Answers whether one was made.
bool notify(db::Connection& conn, const Notice& notice, const std::string& causedBy, int64_t nowMs);

// Read, unread and archived notices for each demo account.
void seed(db::Connection& conn, int64_t nowMs);

}  // namespace tesela::modules::notifications
