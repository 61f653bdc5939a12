#pragma once
#include <vector>

namespace tesela::db {

struct Migration {
  int version;
  const char* name;
  const char* sql;
};

// The numbered migrations from apps/api/migrations, in order (generated at build time).
const std::vector<Migration>& migrations();

}  // namespace tesela::db
