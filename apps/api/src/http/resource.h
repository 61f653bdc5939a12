#pragma once
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
}

namespace tesela::http {

// A plain record kept per company, declared once: the helper builds its list (paged), get,
// create (idempotent), patch (versioned) and delete operations with permissions, company scope
// and audit. The table has id, company_id, version, created_at, updated_at and one column per field.
struct ResourceField {
  enum class Type { Text, Integer, Boolean };
  std::string name;    // JSON field (camelCase)
  std::string column;  // SQL column (snake_case); checked to be [a-z_]+ when declared
  Type type = Type::Text;
  bool required = false;
  size_t maxLength = 200;
};

struct Resource {
  std::string idPrefix;  // operation ids: "<idPrefix>.list", ".get", ".create", ".update", ".delete"
  std::string path;      // "/api/v1/tools"
  std::string table;
  std::string module;    // permission keys <module>:read, :create, :update; delete needs :update too
  std::vector<ResourceField> fields;
};

std::vector<Operation> resourceOperations(App& app, const Resource& resource);

}  // namespace tesela::http
