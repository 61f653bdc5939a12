#pragma once
#include <vector>

namespace tesela::db {

struct Migration {
  int version;
  const char* name;
  const char* sql;                 // standard SQL, or SQLite's where the dialects differ
  const char* postgres = nullptr;  // PostgreSQL's own, where it differs
};

// The numbered migrations from apps/api/migrations, in order (generated at build time).
const std::vector<Migration>& migrations();

}  // namespace tesela::db
