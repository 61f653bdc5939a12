#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tesela::db {
class Connection;
}

// Every SQL statement of the administration module.
namespace tesela::modules::admin::store {

struct User {
  std::string id, displayName, email;
  bool disabled = false, mfaRequired = false;
  int64_t createdAt = 0, version = 0;
};
// Every account, by name.
std::vector<User> users(db::Connection& conn);

}  // namespace tesela::modules::admin::store
