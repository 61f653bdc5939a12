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

// Documents linked to the records of other modules. The host declares the list and link routes
// under its own path; unlinking (/api/v1/attachments/{id}) is this module's own operation.
namespace tesela::modules::attachments {

struct Host {
  std::string entityType;   // "task"
  std::string unlinkAudit;  // the audit action of an unlink
  // Loads the record for a change of its documents and returns its company; refuses (404, 403)
  // when the person may not change them.
  std::function<std::string(App&, const http::Context&, const std::string& entityId)> openForChange;
};

std::vector<http::Operation> operations(App& app, std::vector<Host> hosts);

// The record's documents, oldest first; `editable` tells whether the person may unlink them.
nlohmann::json list(db::Connection& conn, const std::string& entityType, const std::string& entityId, bool editable);

}  // namespace tesela::modules::attachments
