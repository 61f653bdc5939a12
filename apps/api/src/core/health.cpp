#include "core/health.h"

#include <nlohmann/json.hpp>

#include "core/version.h"
#include "db/database.h"

namespace tesela {

nlohmann::json checkHealth(db::Database& db, bool& ok) {
  bool databaseOk = true;
  try {
    // A read of the schema table proves the file is there, readable and migrated.
    databaseOk = db.schemaVersion() > 0;
  } catch (const std::exception&) {
    databaseOk = false;
  }
  nlohmann::json body = {
      {"status", databaseOk ? "ok" : "error"},
      {"version", std::string(version())},
      {"components", {{"database", databaseOk ? "ok" : "error"}}},
  };
  if (!databaseOk) {
    body["component"] = "database";
    body["statusCode"] = 503;
    body["code"] = "SERVICE_UNAVAILABLE";
    body["message"] = "El servidor no puede usar su base de datos en este momento.";
  }
  ok = databaseOk;
  return body;
}

}  // namespace tesela
