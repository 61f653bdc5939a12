#pragma once
#include <nlohmann/json_fwd.hpp>

namespace tesela::db {
class Database;
}

namespace tesela {

// The health body: status, version, components and, when degraded, the failed component
// (with the error-body fields, since it travels with a 503). `ok` tells which status to send.
nlohmann::json checkHealth(db::Database& db, bool& ok);

}  // namespace tesela
