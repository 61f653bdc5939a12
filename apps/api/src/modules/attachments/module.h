#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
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

// Links a document to the record; linking one already linked answers the existing link. Answers its id.
std::string link(db::Connection& conn, const std::string& companyId, const std::string& entityType,
                 const std::string& entityId, const std::string& documentId, const std::string& title,
                 const std::string& purpose, const std::string& userId, int64_t nowMs);

// A link as other modules read it.
struct Linked {
  std::string id, entityType, entityId, documentId, companyId, title;
  std::optional<std::string> createdBy;
  int64_t createdAt = 0;
};
// The links of several records of one kind, oldest first.
std::vector<Linked> linkedTo(db::Connection& conn, const std::string& entityType,
                             const std::vector<std::string>& entityIds);
std::optional<Linked> find(db::Connection& conn, const std::string& id);
void remove(db::Connection& conn, const std::string& id);

// The record's documents, oldest first; `editable` tells whether the person may unlink them.
nlohmann::json list(db::Connection& conn, const std::string& entityType, const std::string& entityId, bool editable);

}  // namespace tesela::modules::attachments
