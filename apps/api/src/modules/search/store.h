#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/search/module.h"

namespace tesela::db {
class Connection;
}

// Every statement of the search index; the engines differ only here.
namespace tesela::modules::search::store {

void upsert(db::Connection& conn, const Entry& e, int64_t now);
int64_t count(db::Connection& conn);
void clear(db::Connection& conn);

struct Query {
  std::vector<std::string> terms;  // folded words, each a required prefix
  std::string module;
  std::vector<std::string> companies;       // where the person holds the module's read permission
  std::vector<std::string> adminCompanies;  // where the person sees every restricted project
  std::string userId;
  int limit = 5;  // rows asked for; the caller asks one more to know whether more follow
};
struct Hit {
  std::string entityType, entityId, companyId, title, body, linkPath;
  std::optional<std::string> subtitle;
};
std::vector<Hit> find(db::Connection& conn, const Query& q);

}  // namespace tesela::modules::search::store
