#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tesela::db {
class Connection;
}
namespace tesela::http {
struct Context;
}

// The visible history of a record ("Mariana Ortega Ruiz inició la tarea."), kept for every module
// whose records show one. The host module declares the route and checks access to its record.
namespace tesela::modules::activity {

struct Subject {
  std::string entityType;  // "task"
  std::string entityId;
  std::string companyId;
};

// Adds a line signed with the name of the person making the request.
void record(db::Connection& conn, const http::Context& ctx, const Subject& subject, const std::string& action,
            const std::string& summary);

// The record's history, newest first: ?limit (20 unless sent) and ?cursor.
nlohmann::json page(db::Connection& conn, const http::Context& ctx, const std::string& entityType,
                    const std::string& entityId);

}  // namespace tesela::modules::activity
