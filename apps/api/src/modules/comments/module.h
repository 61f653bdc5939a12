#pragma once
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// Comments with mentions on the records of other modules. The host module declares the list and
// create routes under its own path and checks its record; editing and deleting a comment
// (/api/v1/comments/{id}) are this module's own operations.
namespace tesela::modules::comments {

// A kind of record that takes comments.
struct Host {
  std::string entityType;       // "task"
  std::string readPermission;   // who may read and write comments there, and be mentioned
  std::string adminPermission;  // who may delete anyone's comment
  // Refuses (404) when the person may not see the record itself, beyond the read permission.
  std::function<void(App&, const http::Context&, const std::string& entityId)> requireVisible = {};
};

std::vector<http::Operation> operations(App& app, std::vector<Host> hosts);

// The latest comments of a record (?limit, 100 unless sent), oldest first.
nlohmann::json list(db::Connection& conn, const http::Context& ctx, const Host& host, const std::string& entityId);

struct Draft {
  std::string body;
};
// The comment's text from the request body (400 when blank or too long).
Draft readDraft(const http::Context& ctx);
// Adds the comment with its mentions and the record's activity line; returns the comment.
nlohmann::json create(db::Connection& conn, const http::Context& ctx, const Host& host, const std::string& entityId,
                      const std::string& companyId, const Draft& draft);

}  // namespace tesela::modules::comments
